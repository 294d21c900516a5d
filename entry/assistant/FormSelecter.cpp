/*
 * Shows the candidates for the field being entered on one of five pages (calculator, calendar,
 * choice grid, category tree or an empty one) and sends the user's pick back to the entry screen.
 * SelecterSet and ShowSelecterItem store the target field and item, choose the page by the item's
 * kind and pass lists on to ListSelecterSet, which fills the grid or the tree. Picks from the
 * grid, sub-items, calendar and calculator go through DoSendValue, tree picks through
 * TreeNodeSendData, and both end in OnSelecterSendData. The open item, search text, category mode
 * and writing mode live in the TDatModSelecter that the window shares with its frames.
 * DoCreateForm must have run before a page is asked for or a setting is read.
 */
#include "FormSelecter.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DatMod.h"
#include "DataUtility.h"
#include "Field.h"
#include "FormDispInputSettei.h"
#include "FormSelecterEdit.h"
#include "FrameBase.h"
#include "CalcRegister.h"
#include "FrameCalclater.h"
#include "MyDBCtrlGrid.h"
#include "FrameFukuHinmei.h"
#include "FrameSelecterGird.h"
#include "HimokuSelecterTree.h"
#include "HimokuTree.h"
#include "MeisaiDatMod.h"
#include "MyCalendar.h"
#include "MyRegistryIniFile.h"
#include "Prompt.h"

#include <QScopedValueRollback>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using zk::ds::TClientDataSet;

namespace selecterform {

// The window constructed last. The destructor clears it only when it still points to the window
// going away, so a newer window stays reachable.
TFormSelecter* g_instance = nullptr;
const QString kSection = QStringLiteral("Selecter");
// Lower bound in pixels for the restored width and height: a stored width of 200 comes back as
// 300.
constexpr int kMinSize = 300;
const QString kReadOnlyText = QStringLiteral("閲覧モードです。");
const QString kReadOnlyHint = QStringLiteral(" 閲覧モードです ");

// Items whose pick is a day sent as it stands. siPayGetudo is left out because it sends the first
// of the month and gets no page in SelecterSet; code that accepts it tests for it separately.
bool isCalendarItem(TSelecterItem i)
{
    return i == siReceiptDate || i == siGetudoLimit || i == siGetudoWarnLimit || i == siGetudoNoLimit ||
           i == siPayDate;
}
// Items whose statement comes from CategorySql. They open in the tree, or in the choice grid when
// the tree display is switched off.
bool isCategoryItem(TSelecterItem i)
{
    switch (i) {
    case siHimoku: case siKouza: case siAllKouza: case siKouzaHimoku: case siKariCode: case siKasiCode:
    case siCredit: case siPayKouza: case siPrePayed: case siPrePayedIri: return true;
    default: return false;
    }
}
// Items that always open in the choice grid. siZeiRitu is not among them: ListSelecterSet adds it
// by hand, while ShowSelecterItem sends it to the calculator.
bool isGridItem(TSelecterItem i)
{
    switch (i) {
    case siHinmei: case siShop: case siAllShop: case siPerson: case siZei: case siReserve: return true;
    default: return false;
    }
}
// Items whose value is read from the calculator's register instead of from a list row.
bool isAmountItem(TSelecterItem i)
{
    return i == siGaku || i == siKariGaku || i == siKasiGaku || i == siPrePayedGaku || i == siQuantity;
}

// Compares by position, so the same parameters in another order count as different. That costs the
// caller no more than a new read of the list.
bool sameParams(const TSqlParams& a, const TSqlParams& b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].Name != b[i].Name || a[i].Value != b[i].Value) return false;
    return true;
}

}  // namespace selecterform

using namespace selecterform;

// The title strip of the docked window: a press drags the window.
class TSelecterTitleStrip : public QWidget {
public:
    explicit TSelecterTitleStrip(TFormSelecter& owner) : QWidget(&owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("PbTitle"));
        setFixedHeight(25);
        close = new QToolButton(this);
        close->setObjectName(QStringLiteral("BtnClose"));
        close->setAutoRaise(true);
        close->setText(QStringLiteral("×"));
        close->setFixedSize(21, 21);
        // Closing here goes through CloseByUser, so the window does not pop up again by itself
        // until a forced show.
        QObject::connect(close, &QToolButton::clicked, &owner, [this] { m_owner.CloseByUser(); });
    }
    QColor back{0xF0, 0xF0, 0xF0};
    QColor text{Qt::black};
    QToolButton* close = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), back);
        p.setPen(text);
        // The title stops 24 pixels before the right edge, which leaves room for the 21 pixel
        // button and its 2 pixel margin.
        p.drawText(rect().adjusted(2, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, m_owner.windowTitle());
    }
    void resizeEvent(QResizeEvent*) override { close->move(width() - close->width() - 2, 2); }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Keeps the distance between the pointer and the window's position. Docked, pos() counts
        // from the parent and the pointer from the screen, but the difference cancels out: a press
        // at x 500 with the window at 150 keeps 350, and a move to 510 puts the window at 160.
        if (e->button() == Qt::LeftButton) m_grab = e->globalPosition().toPoint() - m_owner.pos();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton) m_owner.move(e->globalPosition().toPoint() - m_grab);
    }

private:
    TFormSelecter& m_owner;
    QPoint m_grab;
};

// The pages of the window, one shown at a time. A stacked widget would do,
// but it turns the updates of all five pages off and on again at every
// change, and showing a page in it lays out the whole window again; the
// focus walk changes pages twice a line. Here a change hides one page and
// shows the other, at the size of the container; the container's size hints
// are those of its largest page, as a stack's are.
class TSelecterPages : public QWidget {
public:
    explicit TSelecterPages(QWidget* parent) : QWidget(parent) {}
    // The first page added becomes the current one and the later ones start hidden. A page's index
    // is its place in the order of adding.
    void addWidget(QWidget* page)
    {
        page->setParent(this);
        m_pages.push_back(page);
        if (m_current < 0) {
            m_current = 0;
            page->setGeometry(rect());
        } else {
            page->hide();
        }
        updateGeometry();
    }
    int currentIndex() const { return m_current; }
    // The shown page goes down on its own just before the window hides, and
    // comes back just before it shows. A page change in between then finds
    // the old page hidden already; otherwise Qt sends a hide to every widget
    // of the old page again though its window is down (once a line when the
    // window goes away at the amount and the next line opens the tree).
    // Not with the focus on the page: the window's own hide moves it on.
    void park()
    {
        if (m_current < 0) return;
        QWidget* page = m_pages[size_t(m_current)];
        if (!page->isAncestorOf(QApplication::focusWidget())) page->hide();
    }
    void unpark()
    {
        // Acts only on a page that was hidden itself, which isHidden tells. A page that is merely
        // invisible because its window is down needs nothing, as it shows together with the
        // window.
        if (m_current < 0) return;
        QWidget* page = m_pages[size_t(m_current)];
        if (!page->isHidden()) return;
        page->setGeometry(rect());
        page->show();
    }
    void setCurrentIndex(int index)
    {
        // An unknown index or the current one changes nothing. A parked page is therefore not
        // brought back by asking for it again; unpark does that.
        if (index < 0 || index >= int(m_pages.size()) || index == m_current) return;
        QWidget* prev = m_current >= 0 ? m_pages[size_t(m_current)] : nullptr;
        QWidget* next = m_pages[size_t(index)];
        // The focus moves on with the page, as in a stacked widget.
        QPointer<QWidget> fw = window()->focusWidget();
        // Has to be found out before the hide below, because hiding a page moves the focus off it.
        const bool focusWasOnOldPage = fw && prev && prev->isAncestorOf(fw);
        if (prev) {
            prev->clearFocus();
            prev->hide();
        }
        m_current = index;
        // Hidden pages do not follow resizes of the container, so the new page takes the present
        // size here, before it shows, and is laid out only once.
        next->setGeometry(rect());
        next->show();
        if (!focusWasOnOldPage) return;
        // A page that had the focus before gets it back on the same child.
        if (QWidget* nfw = next->focusWidget()) {
            nfw->setFocus();
            return;
        }
        // Otherwise the tab order is walked from the old focus widget until it comes round again.
        // The first enabled widget inside the new page that takes the Tab focus wins, and the page
        // itself is the last resort.
        QWidget* i = fw;
        if (!i) {
            next->setFocus();
            return;
        }
        while ((i = i->nextInFocusChain()) != fw) {
            if ((i->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !i->focusProxy() && i->isVisibleTo(next) &&
                i->isEnabled() && next->isAncestorOf(i)) {
                i->setFocus();
                return;
            }
        }
        next->setFocus();
    }
    // Takes the largest width and the largest height over all pages, hidden ones included, so a
    // page change never alters the hint. Pages of 200x300 and 360x120 give 360x300; a direction
    // with the Ignored policy counts as 0.
    QSize sizeHint() const override
    {
        QSize s(0, 0);
        for (const QWidget* w : m_pages) {
            QSize ws = w->sizeHint();
            if (w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) ws.setWidth(0);
            if (w->sizePolicy().verticalPolicy() == QSizePolicy::Ignored) ws.setHeight(0);
            s = s.expandedTo(ws);
        }
        return s;
    }
    QSize minimumSizeHint() const override
    {
        QSize s(0, 0);
        for (const QWidget* w : m_pages) s = s.expandedTo(smartMinimum(*w));
        return s;
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // Only the current page follows; the others get their size when setCurrentIndex shows
        // them.
        if (m_current >= 0) m_pages[size_t(m_current)]->setGeometry(rect());
    }
    bool event(QEvent* e) override
    {
        // A page's layout changed: its size hints may have, so the window's
        // layout asks again.
        if (e->type() == QEvent::LayoutRequest) updateGeometry();
        return QWidget::event(e);
    }

private:
    // The smallest size a layout gives the widget.
    static QSize smartMinimum(const QWidget& w)
    {
        // A direction that may shrink counts with its minimum hint, one that may not with the
        // larger of both hints. With a hint of 200 and a minimum hint of 80 the width is 80 or
        // 200; an explicit minimum width of 120 makes it 120 in both cases.
        const QSizePolicy p = w.sizePolicy();
        const QSize hint = w.sizeHint(), minHint = w.minimumSizeHint(), min = w.minimumSize();
        QSize s(0, 0);
        if (p.horizontalPolicy() != QSizePolicy::Ignored)
            s.setWidth((p.horizontalPolicy() & QSizePolicy::ShrinkFlag) ? minHint.width()
                                                                         : std::max(hint.width(), minHint.width()));
        if (p.verticalPolicy() != QSizePolicy::Ignored)
            s.setHeight((p.verticalPolicy() & QSizePolicy::ShrinkFlag) ? minHint.height()
                                                                        : std::max(hint.height(), minHint.height()));
        s = s.boundedTo(w.maximumSize());
        // Set after the cap by the maximum size, so an explicit minimum wins over the hints and
        // over the maximum.
        if (min.width() > 0) s.setWidth(min.width());
        if (min.height() > 0) s.setHeight(min.height());
        return s.expandedTo(QSize(0, 0));
    }

    std::vector<QWidget*> m_pages;
    // -1 until the first page is added; the methods that index m_pages with it test for that.
    int m_current = -1;
};

// Fills a record for a field's button. TargetToolBtn stays null until SetToolBtnList makes the
// button, and pressButtonOf passes over records without one.
void SetToolBtnRec(TToolBtnRec& Rec, const QString& Name, TSelecterItem SelecterItem, TField* DisplayField,
                   TField* TargetField, QObject* TargetCtrl)
{
    Rec.Name = Name;
    Rec.SelecterItem = SelecterItem;
    Rec.DisplayField = DisplayField;
    Rec.TargetField = TargetField;
    Rec.TargetCtrl = TargetCtrl;
    Rec.TargetToolBtn = nullptr;
}

// Pulls in the top and left edges and cuts an oversized rectangle: to the client height less 100,
// and to half the client width. In a client of 800x600 a 500x700 rectangle becomes 400x500, while
// a height of 560 stays because it does not exceed 600. The extra -1 is there because QRect's
// right and bottom belong to the rectangle.
QRect AdjustSelecterRectIn(const QRect& Proposed, const QSize& client)
{
    QRect r = Proposed;
    if (r.top() < 0) r.moveTop(0);
    if (r.height() > client.height()) r.setBottom(r.top() + client.height() - 100 - 1);
    if (r.left() < 0) r.moveLeft(0);
    if (r.width() > client.width() / 2) r.setRight(r.left() + client.width() / 2 - 1);
    return r;
}

// The top category codes a tree starts from, in the order they are handed to it: tnIriKouza and
// tnKouzaIri hold the same codes with the accounts last or first. tnNon starts from the current
// category alone.
std::vector<int> TopCodesOf(TTopNodeMode mode, int currentCode)
{
    switch (mode) {
    case tnNon: return {currentCode};
    case tnIri: return {1};
    case tnDeru: return {2};
    case tnKouza: return {51, 52};
    case tnIriKouza: return {1, 51, 52};
    case tnDeruKouza: return {2, 51, 52};
    case tnKouzaIri: return {51, 52, 1};
    case tnKouzaDeru: return {51, 52, 2};
    case tnAll: return {1, 2, 51, 52};
    }
    return {};
}

TFormSelecter* TFormSelecter::Instance() { return g_instance; }

// Makes only the bare window. The data module, the bars and the pages come in DoCreateForm, which
// is why several handlers below test their frames for null.
TFormSelecter::TFormSelecter(TDatMod& dm, TMyRegistryIniFile& settings, QWidget* parent)
    : TCommonForm(parent), FDatMod(dm), FSettings(settings)
{
    qRegisterMetaType<TSelecterSendData>();
    setWindowTitle(QStringLiteral("入力支援"));
    setObjectName(QStringLiteral("FormSelecter"));
    setGeometry(150, 100, 360, 420);
    // Docked, it is a child over the monthly table: it paints its own ground.
    setAutoFillBackground(true);
    g_instance = this;
}

TFormSelecter::~TFormSelecter()
{
    // Null when DoCreateForm never ran. The lists are closed while the data module still exists,
    // and its pointer to the sub-item frame is cleared because that frame is a child widget with a
    // lifetime of its own.
    if (FDatModSelecter) {
        FDatModSelecter->HimokuClt.Close();
        FDatModSelecter->Clear();
        FDatModSelecter->FrFukuHinmei = nullptr;
    }
    if (g_instance == this) g_instance = nullptr;
}

void TFormSelecter::SetIniSection() { SetIniSectionName(kSection); }

// Builds the data module, the bars and the five pages and wires the frames to this window. The
// event handlers are set first and the writing mode last: its handler presses one of the mode
// actions, which must exist by then.
void TFormSelecter::DoCreateForm()
{
    FCalSimeTuki = 12;
    // Held by the smart pointer and also a Qt child of the window. The member is destroyed first
    // and takes itself off the child list, so it is not deleted twice.
    FDatModSelecter = std::make_unique<TDatModSelecter>(FDatMod, this);
    TDatModSelecter& sel = *FDatModSelecter;
    // A new search text or assist state can call for another list, so both also queue the idle
    // work. A new writing mode leaves the rows as they are and does not.
    sel.OnSearchTextChange = [this](QObject* s, const QString& t) {
        SearchTextChange(s, t);
        scheduleIdle();
    };
    sel.OnNeedAsistChange = [this](bool v) {
        NeedAsistChange(v);
        scheduleIdle();
    };
    sel.OnKakiKataChange = [this](TKakiKata& v) { KakiKataChange(v); };
    sel.OnSelecterItemChanged = [this](TSelecterItem) { SelecterItemChanged(); };

    auto* host = new QWidget(this);
    auto* v = new QVBoxLayout(host);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    FPbTitle = new TSelecterTitleStrip(*this);
    v->addWidget(FPbTitle);
    makeActions();
    makeBars(host);
    v->addWidget(FBarMain);
    v->addWidget(FBarNavi);
    v->addWidget(FBarField);

    FPageMain = new TSelecterPages(host);
    FPageMain->setObjectName(QStringLiteral("PageMain"));
    FPageMain->setFocusPolicy(Qt::NoFocus);
    v->addWidget(FPageMain, 1);

    auto* tabCalc = new QWidget(FPageMain);
    auto* tabCalender = new QWidget(FPageMain);
    auto* tabSelector = new QWidget(FPageMain);
    auto* tabTree = new QWidget(FPageMain);
    auto* tabOff = new QWidget(FPageMain);
    tabCalc->setObjectName(QStringLiteral("TabCalc"));
    tabCalender->setObjectName(QStringLiteral("TabCalender"));
    tabSelector->setObjectName(QStringLiteral("TabSelector"));
    tabTree->setObjectName(QStringLiteral("TabTree"));
    tabOff->setObjectName(QStringLiteral("TabOff"));
    // ActivePage casts the index to TSelecterPage, so this order has to match that enumeration.
    for (QWidget* w : {tabCalc, tabCalender, tabSelector, tabTree, tabOff}) FPageMain->addWidget(w);

    // calculator
    auto* lc = new QVBoxLayout(tabCalc);
    lc->setContentsMargins(0, 0, 0, 0);
    FFrCalclater = new TFrameCalclater(tabCalc);
    FFrCalclater->SetSelectoerMode(true);
    // The value passed along is not used: SendSelectedValue reads the calculator's register.
    // Return is sent as the key, as if the pick had been confirmed by keyboard.
    FFrCalclater->SetOnSendValue([this](TFrameCalclater& s, double) { DoSendValue(&s, {}, Qt::Key_Return); });
    if (QLineEdit* k = FFrCalclater->KeyEdit()) k->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhDigitsOnly);
    lc->addWidget(FFrCalclater);

    // calendar
    auto* ld = new QVBoxLayout(tabCalender);
    ld->setContentsMargins(0, 0, 0, 0);
    FMyCalendar = new TMyCalendar(tabCalender);
    FMyCalendar->setObjectName(QStringLiteral("MyCalendar"));
    FMyCalendar->setMinimumSize(100, 100);
    FMyCalendar->SetColor(15462641);
    FMyCalendar->SetTitleRowColor(8149838);
    FMyCalendar->Model().SetOnCalcDateRange(
        [this](int y, int m, int& simeBi, QDate& s, QDate& e) {
            // The connected screen works out the closing period. With no screen connected the
            // handler is empty and the values passed in stay unchanged.
            if (FOnCalcDateRange) FOnCalcDateRange(y, m, simeBi, s, e);
        });
    FMyCalendar->Model().SetOnCalcDateGetudo(
        [this](const QDate& d, int& y, int& m, int& simeBi, QDate& s, QDate& e) {
            if (FOnCalcDateGetudo) FOnCalcDateGetudo(d, y, m, simeBi, s, e);
        });
    connect(FMyCalendar, &TMyCalendar::dateMouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers mods, QPoint pos) {
                if (b != Qt::LeftButton) return;
                const TSelecterItem i = SelecterItem();
                if (!isCalendarItem(i) && i != siPayGetudo) return;
                // DoSendValue would refuse too, but at the mouse pointer's present place. Refusing
                // here puts the hint at the place of the press.
                if (FDatModSelecter->IsReadOnly()) {
                    readOnlyRefusal(false, FMyCalendar->mapToGlobal(pos));
                    return;
                }
                // Key 0 marks a pick by mouse; the Enter path in eventFilter passes the real key.
                DoSendValue(FMyCalendar, mods, 0);
            });
    // Lets eventFilter see Enter on the calendar and send the marked day.
    FMyCalendar->installEventFilter(this);
    ld->addWidget(FMyCalendar);

    // choice grid with the sub-item dock at its bottom
    auto* ls = new QVBoxLayout(tabSelector);
    ls->setContentsMargins(0, 0, 0, 0);
    ls->setSpacing(0);
    FFrSelecter = new TFrameSelecterGird(sel, tabSelector);
    FFrSelecter->setObjectName(QStringLiteral("FrSelecter"));
    ls->addWidget(FFrSelecter, 1);
    FPnlFukuHinmei = new QFrame(tabSelector);
    FPnlFukuHinmei->setObjectName(QStringLiteral("PnlFukuHinmei"));
    FPnlFukuHinmei->setFrameShape(QFrame::StyledPanel);
    auto* lf = new QVBoxLayout(FPnlFukuHinmei);
    lf->setContentsMargins(0, 0, 0, 0);
    lf->setSpacing(0);
    auto* cap = new QWidget(FPnlFukuHinmei);
    auto* capL = new QHBoxLayout(cap);
    capL->setContentsMargins(4, 0, 0, 0);
    capL->addWidget(new QLabel(QStringLiteral("子項目"), cap), 1);
    auto* hide = new QToolButton(cap);
    hide->setObjectName(QStringLiteral("BtnFukuHide"));
    hide->setAutoRaise(true);
    hide->setText(QStringLiteral("×"));
    connect(hide, &QToolButton::clicked, this, [this] {
        FPnlFukuHinmei->hide();
        // The choice frame is told after the panel has gone, the same order as in ShowFukuHinmei
        // and AutoHideFukuHinmei.
        FFrSelecter->SetFukuSentakusi();
    });
    capL->addWidget(hide);
    lf->addWidget(cap);
    FFrFukuHinmei = new TFrameFukuHinmei(sel, FPnlFukuHinmei);
    lf->addWidget(FFrFukuHinmei, 1);
    FPnlFukuHinmei->setMinimumHeight(120);
    FPnlFukuHinmei->hide();
    ls->addWidget(FPnlFukuHinmei);
    sel.FrFukuHinmei = FFrFukuHinmei;
    FFrSelecter->SetFrFukuHinmei(FFrFukuHinmei);
    // Up on the choice page, also while the window itself is still hidden:
    // the sub-items are read before the window shows them.
    FFrSelecter->SubPanelShowing = [this] { return !FPnlFukuHinmei->isHidden() && ActivePage() == spSelector; };
    FFrSelecter->SetSubDockVisible = [this](bool on) {
        // isHidden is the panel's own state and holds while the whole window is down, where
        // isVisible would be false for a dock that is switched on. The two being equal means the
        // state differs from the one asked for.
        if (FPnlFukuHinmei->isHidden() == on) FPnlFukuHinmei->setVisible(on);
    };
    FFrSelecter->OnNeedFukuHinOpen = [this] { ShowFukuHinmei(); };
    FFrSelecter->OnSizeChanged = [this] { SaveSetting(); };
    FFrSelecter->SendValue = [this](QObject* s, Qt::KeyboardModifiers m, int k) { DoSendValue(s, m, k); };
    FFrFukuHinmei->SendValue = [this](QObject* s, Qt::KeyboardModifiers m, int k) { DoSendValue(s, m, k); };
    // Lets eventFilter notice the grid taking the focus, which puts the sub-item dock away.
    FFrSelecter->Grid()->installEventFilter(this);

    // tree
    auto* lt = new QVBoxLayout(tabTree);
    lt->setContentsMargins(0, 0, 0, 0);
    FFrTree = new TFrameHimokuSelecterTree(tabTree);
    FFrTree->OnNodeSendData = [this](QObject* s, int key, Qt::KeyboardModifiers shift, int x, int y, PHimokuData d) {
        // Tested here because TreeNodeSendData and sendTreeData do not look at the writing mode
        // themselves.
        if (FDatModSelecter->IsReadOnly()) {
            readOnlyRefusal(false, FFrTree->mapToGlobal(QPoint(x, y)));
            return;
        }
        TreeNodeSendData(s, key, shift, d);
    };
    lt->addWidget(FFrTree);

    FPageMain->setCurrentIndex(spOff);
    setCentralWidget(host);
    sel.SetKakiKata(CommonState().Kakikata());

}

void TFormSelecter::scheduleIdle()
{
    // Idle work: once the events already queued are handled.
    if (FIdleQueued) return;
    // Several changes in a row lead to one run. The flag is dropped before IdleWork starts, so a
    // change made during the run can queue the next one.
    FIdleQueued = true;
    QPointer<TFormSelecter> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->FIdleQueued = false;
        self->IdleWork();
    });
}

void TFormSelecter::FormCreate() { ReadSetting(); }

// The object names matter: Action looks the actions up by them.
void TFormSelecter::makeActions()
{
    auto act = [this](const QString& name, const QString& text, bool checkable) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setCheckable(checkable);
        return a;
    };
    FActRead = act(QStringLiteral("ActRead"), QStringLiteral("閲覧"), true);
    FActAuto = act(QStringLiteral("ActAuto"), QStringLiteral("自動"), true);
    FActAppend = act(QStringLiteral("ActAppend"), QStringLiteral("追加"), true);
    FActChange = act(QStringLiteral("ActChange"), QStringLiteral("変更"), true);
    FActFeed = act(QStringLiteral("ActFeed"), QStringLiteral("改行"), true);
    FModeGroup = new QActionGroup(this);
    const std::pair<QAction*, TKakiKata> modes[] = {
        {FActRead, kkRead}, {FActAuto, kkAuto}, {FActAppend, kkAppend}, {FActChange, kkChange}, {FActFeed, kkFeed}};
    for (auto [a, k] : modes) {
        FModeGroup->addAction(a);
        const TKakiKata mode = k;
        // Bound to triggered, which only a user's click sends. KakiKataChange can therefore check
        // an action without starting this handler again.
        connect(a, &QAction::triggered, this, [this, mode] { ActReadExecute(mode); });
    }
    FActIkkatu = act(QStringLiteral("ActIkkatu"), QStringLiteral("一括"), true);
    FActAsist = act(QStringLiteral("ActAsist"), QStringLiteral("アシスト"), true);
    connect(FActAsist, &QAction::triggered, this, [this] { ActAsistExecute(); });
    FActFloating = act(QStringLiteral("ActFloating"), QString(), true);
    FActFloating->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    FActFloating->setToolTip(QStringLiteral("フローティング"));
    // Bound to toggled, so SetFloating moves the window out or back just as a click does.
    connect(FActFloating, &QAction::toggled, this, [this] { ApplyFloating(); });
    FActPin = act(QStringLiteral("ActPin"), QStringLiteral("ピン止め"), true);
    FActSettei = act(QStringLiteral("ActSettei"), QStringLiteral("設定"), false);
    connect(FActSettei, &QAction::triggered, this, [this] { optionsExecute(); });
}

// Builds three bars: the writing modes with the floating switch, the record buttons with assist
// and batch, and the field buttons. The last holds only the pin until SetToolBtnList puts buttons
// before it.
void TFormSelecter::makeBars(QWidget* host)
{
    FBarMain = new QToolBar(QStringLiteral("書き込み方"), host);
    FBarMain->setObjectName(QStringLiteral("BarMain"));
    FBarMain->addWidget(new QLabel(QStringLiteral("入力ﾓｰﾄﾞ："), FBarMain));
    for (QAction* a : {FActRead, FActAuto, FActAppend, FActChange, FActFeed}) FBarMain->addAction(a);
    auto* spacer = new QWidget(FBarMain);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    FBarMain->addWidget(spacer);
    FBarMain->addAction(FActFloating);
    FFloatingItem = FActFloating;
    FBarMain->widgetForAction(FActFloating)->setObjectName(QStringLiteral("BtnPin"));

    FBarNavi = new QToolBar(host);
    FBarNavi->setObjectName(QStringLiteral("BarNavi"));
    auto* navi = new QToolBar(FBarNavi);
    navi->setObjectName(QStringLiteral("DBNavigator"));
    struct Nav {
        const char16_t* text;
        std::function<void(TClientDataSet&)> go;
    };
    const Nav navs[] = {{u"|◀", [](TClientDataSet& d) { d.First(); }},
                        {u"◀", [](TClientDataSet& d) { d.Prior(); }},
                        {u"▶", [](TClientDataSet& d) { d.Next(); }},
                        {u"▶|", [](TClientDataSet& d) { d.Last(); }},
                        {u"＋", [](TClientDataSet& d) { d.Append(); }}};
    for (const Nav& n : navs) {
        QAction* a = navi->addAction(QString::fromUtf16(n.text));
        auto go = n.go;
        connect(a, &QAction::triggered, this, [this, go] {
            // Looks up the field at the time of the click, since the target changes with each
            // field. The dataset is tested again because it may have closed after the buttons were
            // enabled.
            if (FTargetField && FTargetField->DataSet().Active()) go(FTargetField->DataSet());
        });
        FNaviActions.push_back(a);
    }
    auto* l = new QWidget(FBarNavi);
    l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    FBarNavi->addWidget(l);
    FNaviItem = FBarNavi->addWidget(navi);
    auto* r = new QWidget(FBarNavi);
    r->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    FBarNavi->addWidget(r);
    auto* asist = new QToolBar(FBarNavi);
    asist->setObjectName(QStringLiteral("PnlAsist"));
    asist->addAction(FActAsist);
    asist->widgetForAction(FActAsist)->setObjectName(QStringLiteral("BtnAsist"));
    asist->addAction(FActIkkatu);
    asist->widgetForAction(FActIkkatu)->setObjectName(QStringLiteral("BtnIkkatu"));
    FBarNavi->addWidget(asist);
    FBarNavi->addAction(FActSettei);
    updateNavigator();

    FBarField = new QToolBar(QStringLiteral("項目"), host);
    FBarField->setObjectName(QStringLiteral("dxBarField"));
    FBarField->addAction(FActPin);
    FPinItem = FActPin;
}

// Enables the record buttons only while the target field's dataset is open. It runs when the
// target changes, not when a dataset opens or closes.
void TFormSelecter::updateNavigator()
{
    const bool on = FTargetField && FTargetField->DataSet().Active();
    for (QAction* a : FNaviActions) a->setEnabled(on);
}

QAction* TFormSelecter::Action(const QString& name) const { return findChild<QAction*>(name); }

// ---------------------------------------------------------------------------
// link with a screen

void TFormSelecter::OnConnect(TCommonSelecterForm* Form)
{
    FLinkForm = Form;
    // Remembers that another window was active when the screen connected; CalenderPageSet then
    // closes the category list.
    FNeedActivate = QApplication::activeWindow() != this;
}

// Lets go of the screen. The target field is dropped before the record buttons are updated, so
// that they go grey, and the bounds are stored before FLinkForm is cleared, since storing needs
// it.
void TFormSelecter::OffConnect()
{
    OnToolBtnClick = {};
    FOnCalcDateRange = {};
    FOnCalcDateGetudo = {};
    FTargetField = nullptr;
    updateNavigator();
    FDatModSelecter->HimokuClt.Close();
    FDatModSelecter->SelecterCltClose();
    storeBoundsToScreen();
    FLinkForm = nullptr;
    FNeedActivate = false;
}

void TFormSelecter::storeBoundsToScreen()
{
    // Only a docked window's bounds are stored: they count from the parent, while a floating
    // window's count from the screen and would mean another place on the next docking.
    if (FLinkForm && !Floating() && !FEmbedMode && FLinkForm->SelecterRectSet()) FLinkForm->SetSelecterRect(geometry());
}

void TFormSelecter::applyScreenBounds()
{
    if (FLinkForm && !Floating() && !FEmbedMode) setGeometry(FLinkForm->CalcSelecterBounds());
}

// Makes one button for each record from StartIndex on; a negative index counts as 0. The address
// of the list and of its records is kept for later clicks, so the caller's list must stay alive
// and must not grow or move while its buttons exist.
void TFormSelecter::SetToolBtnList(TToolBtnList& List, int StartIndex)
{
    for (QToolButton* b : FItemButtons) delete b;
    FItemButtons.clear();
    for (QAction* a : FBarField->actions())
        if (a != FPinItem) {
            FBarField->removeAction(a);
            a->deleteLater();
        }
    FToolBtnList = &List;
    for (size_t i = size_t(std::max(0, StartIndex)); i < List.size(); ++i) {
        TToolBtnRec& rec = List[i];
        rec.TargetToolBtn = nullptr;
        // These kinds get no button, as SelecterSet has only the empty page or hiding for them.
        if (rec.SelecterItem == siNon || rec.SelecterItem == siPayGetudo || rec.SelecterItem == siBikou) continue;
        auto* b = new QToolButton(FBarField);
        b->setText(rec.Name);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setProperty("entry", int(i));
        TToolBtnRec* p = &rec;
        connect(b, &QToolButton::clicked, this, [this, p] { ToolBtnClick(p); });
        FBarField->insertWidget(FPinItem, b);
        rec.TargetToolBtn = b;
        FItemButtons.push_back(b);
    }
}

// Sets the target, the item and the pressed button before it calls the screen's handler, so the
// handler finds the new state. FToolBtnClicking is true for just the length of that call, also
// when the handler throws.
void TFormSelecter::ToolBtnClick(TToolBtnRec* rec)
{
    setTarget(rec);
    FDatModSelecter->SetSelecterItem(rec->SelecterItem);
    FCurrentToolBtn = rec;
    // Needed on a repeated click too: a click on a checkable button that is down lets it up, and
    // this presses it again.
    pressButtonOf(rec);
    FToolBtnClicking = true;
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{FToolBtnClicking};
    if (OnToolBtnClick) OnToolBtnClick(*this, rec);
}

// A record without a target field of its own writes to the field it displays.
void TFormSelecter::setTarget(TToolBtnRec* rec)
{
    FTargetField = rec->TargetField ? rec->TargetField : rec->DisplayField;
    FDisplayField = rec->DisplayField;
    updateNavigator();
}

// Presses the button that belongs to a record and releases the others. The same display field
// decides first and the same control only when no field matches, so the record need not come from
// the list itself. Without a match no button stays pressed.
void TFormSelecter::pressButtonOf(const TToolBtnRec* rec)
{
    QObject* hit = nullptr;
    if (FToolBtnList) {
        for (const TToolBtnRec& r : *FToolBtnList)
            if (r.TargetToolBtn && rec->DisplayField && r.DisplayField == rec->DisplayField) hit = r.TargetToolBtn;
        if (!hit)
            for (const TToolBtnRec& r : *FToolBtnList)
                if (r.TargetToolBtn && rec->TargetCtrl && r.TargetCtrl == rec->TargetCtrl) hit = r.TargetToolBtn;
    }
    // Only the buttons whose state changes: Qt does work for an unchanged one too.
    for (QToolButton* b : FItemButtons)
        if (b->isChecked() != (b == hit)) b->setChecked(b == hit);
}

TSelecterItem TFormSelecter::SelecterItem() const { return FDatModSelecter->SelecterItem(); }

// With keepTarget the target field, the item and the pressed button stay: SelecterSet uses it to
// fill a caller's list without disturbing the window. Direction and data style are set either way,
// and a null record only clears the current one.
void TFormSelecter::SetCurrentToolBtn(bool keepTarget, TToolBtnRec* rec, TDataStyle style, TSyuSiIdo page)
{
    FCurrentToolBtn = rec;
    if (!rec) return;
    if (!keepTarget) {
        setTarget(rec);
        FDatModSelecter->SetSelecterItem(rec->SelecterItem);
        pressButtonOf(rec);
    }
    FDatModSelecter->SetSyuSiIdo(page);
    FDatModSelecter->SetDataStyle(style);
}

// ---------------------------------------------------------------------------
// pages

TSelecterPage TFormSelecter::ActivePage() const { return TSelecterPage(FPageMain->currentIndex()); }

// Asking for the page already shown does nothing, so pageChanging runs for real changes only, and
// before the new page appears.
void TFormSelecter::SetActivePage(TSelecterPage page)
{
    const TSelecterPage from = ActivePage();
    if (from == page) return;
    pageChanging(from, page);
    // The focus the page change hands from the old page to the choice grid
    // is no return of the user from the sub-item dock: the dock stays.
    const QScopedValueRollback<bool> switching(FSwitchingPage, true);
    FPageMain->setCurrentIndex(page);
}

void TFormSelecter::pageChanging(TSelecterPage from, TSelecterPage to)
{
    // Switches the calculator on when its page comes and off for any other page. The reset of the
    // input method drops text still being composed, which is of no use on a keypad.
    FFrCalclater->SetIsActive(to == spCalc);
    if (to == spCalc) QGuiApplication::inputMethod()->reset();
    (void)from;
}

void TFormSelecter::SelecterSet(TToolBtnRec* ToolBtnRec, TMeisaiDatMod& MeisaiMod, TStringListItems* Items,
                                bool NeedAsist, const QString& SearchText)
{
    // Cleared first, so the request counts as served whichever way this method ends.
    MeisaiMod.SetNeedSelecterSet(false);
    SetCurrentToolBtn(Items != nullptr, ToolBtnRec, MeisaiMod.DataStyle(), MeisaiMod.SyuSiIdo());
    if (!ToolBtnRec) return;
    const TSelecterItem item = ToolBtnRec->SelecterItem;
    // A pinned or floating window stays up and turns to an empty page where a docked one without
    // the pin hides.
    const bool keep = Pinned() || Floating();
    // GetTopNodeMode reads the category mode that MakeSelecterSetParam stores, so it has to come
    // after it; its answer replaces the mode returned through the parameter. With Items the rows
    // go into the caller's list and the window is not shown.
    auto listStep = [&] {
        int code = -1;
        TTopNodeMode mode = tnNon;
        FDatModSelecter->MakeSelecterSetParam(ToolBtnRec, MeisaiMod, code, mode);
        FHimokuCode = code;
        mode = GetTopNodeMode();
        if (Items) {
            FDatModSelecter->SetSelecterItem(item);
            FDatModSelecter->SetSearchText(SearchText);
            FDatModSelecter->SetNeedAsist(NeedAsist);
            ListSelecterSet(item, code, mode, SearchText, false, Items);
        } else {
            ListSelecterSet(item, code, mode, FDatModSelecter->SearchText(), false, nullptr);
        }
    };
    switch (item) {
    case siNon:
    case siPayGetudo:
    case siBikou:
        if (keep) SetActivePage(spOff);
        else HideSelecter();
        return;
    case siSyukei:
    case siReceipt:
    case siKingaku:
    case siZeiNum:
        listStep();
        break;
    case siReceiptDate:
    case siGetudoLimit:
    case siGetudoWarnLimit:
    case siGetudoNoLimit:
    case siPayDate: {
        // Without a target field the calendar opens on the first day of the period. With one, a
        // null value or a closed dataset gives an invalid date, and CalenderPageSet then leaves
        // the calendar's own date alone.
        QDate d = MeisaiMod.StartDate();
        if (FTargetField) {
            const QVariant v = FTargetField->DataSet().Active() ? FTargetField->Value() : QVariant();
            d = v.isNull() ? QDate() : v.toDate();
        }
        CalenderPageSet(item, MeisaiMod.CurrentNendo(), MeisaiMod.CurrentGetudo(), d, MeisaiMod.StartDate(),
                        MeisaiMod.EndDate(), MeisaiMod.SimeBi(), CommonState().MainSimeTuki(),
                        CommonState().MainNendoShift(), MeisaiMod.SimebiShift());
        break;
    }
    case siGaku:
    case siKariGaku:
    case siKasiGaku:
    case siPrePayedGaku:
    case siQuantity:
        // Amounts bring up the calculator only in a window that stays open anyway.
        if (!keep) {
            HideSelecter();
            return;
        }
        CalclaterPageSet();
        break;
    default:  // categories, the choice grid, the tax rates
        listStep();
        break;
    }
    // Not forced, so the automatic popup setting and an earlier close by the user are respected.
    if (!Items) ShowSelecter(false);
}

// Opens the window for a record on request, with category, mode and direction given by the caller
// instead of being read from the entry line. Lists are shown by force, even after the user has
// closed the window. Calendar items end here without a change of page.
void TFormSelecter::ShowSelecterItem(TToolBtnRec* ToolBtnRec, TSyuSiIdo SyuSiIdo, int HimokuMode, int HimokuCode,
                                     TDataStyle DataStyle)
{
    SetCurrentToolBtn(false, ToolBtnRec, DataStyle, SyuSiIdo);
    if (!ToolBtnRec) return;
    const TSelecterItem item = ToolBtnRec->SelecterItem;
    const bool keep = Pinned() || Floating();
    auto list = [&] {
        // A mode below 50 counts as the single category mode: 10 becomes 60, while 50 and 60 pass
        // unchanged.
        if (isCategoryItem(item) || isGridItem(item))
            FDatModSelecter->SetHimokuMode(HimokuMode < 50 ? 60 : HimokuMode, {}, {});
        FHimokuCode = HimokuCode;
        ListSelecterSet(item, HimokuCode, GetTopNodeMode(), FDatModSelecter->SearchText(), false, nullptr);
    };
    if (item == siBikou) {
        SetActivePage(spOff);
        if (!keep) HideSelecter();
        return;
    }
    if (isCalendarItem(item)) return;
    if (item == siZeiRitu || isAmountItem(item)) {
        CalclaterPageSet();
        if (keep) ShowSelecter(true);
        else HideSelecter();
        return;
    }
    list();
    ShowSelecter(true);
}

// Shows the record chosen last again. MakeSelecterSetParam comes first because it stores the
// category mode that is handed on from the data module.
void TFormSelecter::ShowCurrentItem(TMeisaiDatMod& MeisaiMod)
{
    int code = -1;
    TTopNodeMode mode = tnNon;
    FDatModSelecter->MakeSelecterSetParam(FCurrentToolBtn, MeisaiMod, code, mode);
    FDatModSelecter->SetSelecterHimokuCODE(code);
    ShowSelecterItem(FCurrentToolBtn, FDatModSelecter->SyuSiIdo(), FDatModSelecter->HimokuMode(), code,
                     MeisaiMod.DataStyle());
}

// Chooses the category trees from the item and, for siHimoku, from the direction. In mode 60 with
// ssDeru the result is tnDeruKouza, which TopCodesOf turns into 2, 51, 52. In mode 50 it is tnNon,
// so the tree starts from the current group alone.
TTopNodeMode TFormSelecter::GetTopNodeMode() const
{
    const TDatModSelecter& s = *FDatModSelecter;
    switch (s.SelecterItem()) {
    case siHimoku:
        if (s.HimokuMode() == 50) return tnNon;
        switch (s.SyuSiIdo()) {
        case ssIri: return tnIriKouza;
        case ssDeru: return tnDeruKouza;
        case ssKouza: return tnAll;
        default: return tnNon;
        }
    case siKouza:
    case siKouzaHimoku: return tnAll;
    case siKariCode: return tnKouzaDeru;
    case siKasiCode: return tnKouzaIri;
    case siPrePayedIri: return tnIri;
    case siAllKouza:
    case siCredit:
    case siPayKouza:
    case siPrePayed: return tnKouza;
    default: return tnNon;
    }
}

// Sees the events of the calendar and the choice grid, and for a short time after the window
// opened under the pointer those of the whole application. In that time mouse buttons on this
// window or its children are swallowed.
bool TFormSelecter::eventFilter(QObject* o, QEvent* e)
{
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick ||
         e->type() == QEvent::MouseButtonRelease) &&
        FShownUnderPointer.isValid()) {
        // The waiting time is over: the application filter goes here or in ShowSelecter's timer,
        // whichever comes first.
        if (FShownUnderPointer.elapsed() > QApplication::doubleClickInterval()) {
            FShownUnderPointer.invalidate();
            qApp->removeEventFilter(this);
        } else if (auto* w = qobject_cast<QWidget*>(o); w && (w == this || isAncestorOf(w))) {
            return true;
        }
    }
    // The sub-item dock hides itself when the choice grid takes the focus back.
    // Not when the focus comes back from the choices' menu, which the right
    // click that opened the sub-items also opens.
    if (e->type() == QEvent::FocusIn && o == FFrSelecter->Grid() && !FSwitchingPage &&
        static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
        AutoHideFukuHinmei();
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // Enter sends the marked day, or the refusal in reading mode. The event ends here, so the
        // calendar does not handle the key as well.
        if (o == FMyCalendar && enter && isCalendarItem(SelecterItem())) {
            if (FDatModSelecter->IsReadOnly()) readOnlyRefusal(true, {});
            else DoSendValue(FMyCalendar, k->modifiers(), k->key());
            return true;
        }
    }
    return TCommonForm::eventFilter(o, e);
}

// Opens the list of an item: grid items and tax rates in the choice grid, categories through
// TreeSourceSet; other items open nothing. With Items it fills the caller's list and leaves page
// and buttons alone. It uses the assist request up, so a caller that still needs it must read it
// beforehand.
void TFormSelecter::ListSelecterSet(TSelecterItem Item, int HimokuCode, TTopNodeMode TopNodeMode,
                                    const QString& SearchText, bool ForceRefresh, TStringListItems* Items)
{
    TDatModSelecter& s = *FDatModSelecter;
    // Runs on every way out, the early returns included, so an assist or refresh request serves
    // one list only.
    struct Reset {
        TDatModSelecter& s;
        ~Reset()
        {
            s.SetNeedAsist(false);
            s.NeedRefesh = false;
        }
    } reset{s};
    if (!Items) {
        // With Ctrl held while the focus is in the choice grid the rows stay as they are.
        if (FFrSelecter->Grid()->hasFocus() && (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier))
            return;
        FActIkkatu->setChecked(false);
        FActAsist->setEnabled(true);
    }
    // siAllShop always uses category 13, whatever code the caller passes.
    s.SetSelecterHimokuCODE(Item == siAllShop ? 13 : HimokuCode);
    s.Asisted = false;
    if (isGridItem(Item) || Item == siZeiRitu) {
        s.SetToSearchText(nullptr, SearchText);
        if (Items) FFrSelecter->SetItems(Item, s.SelecterHimokuCODE(), s.SyuSiIdo(), s.DataStyle(), *Items);
        else {
            // The page first: the sub-item dock reads the sub-items of the
            // new list's choice only when it is up on the shown page. Its
            // bars before it: what changes on a hidden page costs no relayout.
            FFrSelecter->PrepareBars(Item, s.DataStyle());
            SetActivePage(spSelector);
            FFrSelecter->GridSelecterSet(Item, s.SelecterHimokuCODE(), s.SyuSiIdo(), s.DataStyle(), false,
                                         ForceRefresh);
        }
        return;
    }
    if (isCategoryItem(Item)) {
        // The flag is only raised here and lowered once TreeSourceSet has rebuilt the tree. A
        // change that happens while the categories show in the grid thus stays pending for the
        // next tree.
        if (TopNodeMode != FTopNodeMode) FTopNodeChanged = true;
        FTopNodeMode = TopNodeMode;
        TreeSourceSet(Item, SearchText, Items);
    }
}

// Builds the category statement once and uses it in one of three ways: for the caller's string
// list, for the choice grid when the tree is switched off, or for the tree page.
void TFormSelecter::TreeSourceSet(TSelecterItem Item, const QString& SearchText, TStringListItems* Items)
{
    TDatModSelecter& s = *FDatModSelecter;
    QStringList sql;
    QString text;
    TSqlParams params;
    const bool showTree = CommonState().SelecterShowTree();
    s.CategorySql(Item, SearchText, s.NeedAsist(), showTree, sql, text, params);
    const std::vector<int> tops = TopCodesOf(FTopNodeMode, s.SelecterHimokuCODE());
    if (Items) {
        if (text.isEmpty()) return;
        TClientDataSet list;
        s.GridSelecterSet(Item, s.SelecterHimokuCODE(), s.SyuSiIdo(), s.DataStyle(), false, true, &sql, &params);
        if (TClientDataSet* c = s.SelecterClt()) {
            c->First();
            FFrTree->ItemsSet(MainHimokuTree.get(), *Items, tops, *c);
        }
        return;
    }
    if (!showTree) {
        FFrSelecter->GridSelecterSet(Item, s.SelecterHimokuCODE(), s.SyuSiIdo(), s.DataStyle(), false, false, &sql,
                                     &params);
        SetActivePage(spSelector);
        return;
    }
    if (text.isEmpty()) return;
    TClientDataSet& h = s.HimokuClt;
    // The tree is kept when its rows are still open with the same statement, parameters and top
    // categories, which saves a read and leaves the user's place in it. Closing HimokuClt is
    // therefore enough to force a rebuild; both texts are compared trimmed.
    const bool same = !FTopNodeChanged && h.Active() && h.CommandText().trimmed() == text &&
                      sameParams(s.OpenedParams(h), params);
    if (!same) {
        s.GridSelecterSet(Item, s.SelecterHimokuCODE(), s.SyuSiIdo(), s.DataStyle(), false, true, &sql, &params);
        FFrTree->TreeSet(MainHimokuTree.get(), tops, &h);
        FFrTree->SelectFirstHimoku();
        FTopNodeChanged = false;
    }
    SetActivePage(spTree);
    FFrTree->show();
    // Only a docked window that is already visible gives the tree the focus. On a first popup the
    // window is still hidden at this point, so the entry field keeps it.
    if (!Floating() && !FEmbedMode && isVisible()) FFrTree->setFocus();
}

// Puts the closing period and the item's limits into the calendar and shows its page. The period
// values are also kept in the window's own fields.
void TFormSelecter::CalenderPageSet(TSelecterItem Item, int Nendo, int Getudo, const QDate& Date, const QDate& Start,
                                    const QDate& End, int SimeBi, int SimeTuki, int NendoShift, int GetudoShift)
{
    TDatModSelecter& s = *FDatModSelecter;
    s.SetSelecterItem(Item);
    FCalNendo = Nendo;
    FCalGetudo = Getudo;
    FCalSimeBi = SimeBi;
    FCalSimeTuki = SimeTuki;
    FCalNendoShift = NendoShift;
    FCalGetudoShift = GetudoShift;
    FActIkkatu->setChecked(false);
    s.Asisted = false;
    s.SetNeedAsist(false);
    // Without a year or a month there is no period to show: the range is emptied, and calendar and
    // page stay as they were.
    if (Nendo == 0 || Getudo == 0) {
        FCalStart = FCalEnd = QDate();
        return;
    }
    FCalStart = Start;
    FCalEnd = End;
    FActAsist->setChecked(false);
    FActAsist->setEnabled(false);
    TMyCalendarModel& m = FMyCalendar->Model();
    // Holds the drawing while the setters below run one by one. The guard lifts the hold on an
    // exception too; on the normal way it is lifted before UpdateCalendar, so that the update can
    // draw.
    m.SetStopDraw(true);
    struct Release {
        TMyCalendarModel& m;
        ~Release() { m.SetStopDraw(false); }
    } release{m};
    struct Row {
        bool show;
        TCalendarMode mode;
        bool ext, allow, warn;
    };
    // The default serves siReceiptDate: a closing month, other days allowed, no warning.
    // siGetudoLimit turns other days off and warns, siGetudoWarnLimit allows them with a warning,
    // siGetudoNoLimit allows them without one, and siPayDate uses the plain calendar mode.
    Row r{true, cmGetudo, false, true, false};
    switch (Item) {
    case siGetudoLimit: r = {true, cmGetudo, true, false, true}; break;
    case siGetudoWarnLimit: r = {true, cmGetudo, true, true, true}; break;
    case siGetudoNoLimit: r = {true, cmGetudo, true, true, false}; break;
    case siPayDate: r = {true, cmNormal, false, true, false}; break;
    default: break;
    }
    FMyCalendar->SetShowButtom(r.show);
    m.SetCalendarMode(r.mode);
    m.SetExtLimit(r.ext);
    m.SetAlowOutRange(r.allow);
    m.SetWarnOutRange(r.warn);
    m.SetNendo(Nendo);
    m.SetGetudo(Getudo);
    m.SetSimeBi(SimeBi);
    m.SetSimeStartDate(Start);
    m.SetSimeEndDate(End);
    m.SetSimeTuki(SimeTuki);
    m.SetNendoShift(NendoShift);
    m.SetGetudoShift(GetudoShift);
    m.SetAllowSelect(!s.IsReadOnly());
    if (Date.isValid()) m.SetDate(Date);
    m.SetStopDraw(false);
    m.UpdateCalendar();
    // Makes the next category request read its rows and build its tree again.
    if (FNeedActivate) s.HimokuClt.Close();
    SetActivePage(spCalender);
}

void TFormSelecter::CalclaterPageSet()
{
    // Takes the field that setTarget stored last, so the target has to be set before this page is
    // asked for.
    FFrCalclater->SetTargetField(FTargetField);
    SetActivePage(spCalc);
    FFrCalclater->show();
}

// ---------------------------------------------------------------------------
// sending

void TFormSelecter::readOnlyRefusal(bool byKey, const QPoint& at)
{
    // A refusal by key gets a message box, one by mouse a hint at the given screen position.
    // ShowHint, when set, takes the place of the tooltip.
    if (byKey) {
        zk::showMessage(kReadOnlyText, zk::MsgType::Information);
        return;
    }
    if (ShowHint) ShowHint(at, kReadOnlyHint);
    else QToolTip::showText(at, kReadOnlyHint, this);
}

// The gate for picks from the grid, the sub-items, the calendar and the calculator. In reading
// mode nothing is sent, and the calculator is refused without a message.
void TFormSelecter::DoSendValue(QObject* Sender, Qt::KeyboardModifiers Shift, int Key)
{
    if (FDatModSelecter->IsReadOnly()) {
        const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
        if (Sender != FFrCalclater) readOnlyRefusal(enter, QCursor::pos());
        return;
    }
    // While this is set SetCalenderDate ignores new dates, so the screen's answer to a pick does
    // not move the calendar.
    FSending = true;
    struct Reset {
        TFormSelecter& f;
        ~Reset()
        {
            f.FSending = false;
            // Batch and assist hold for one pick. They are released only after the send, because
            // SendSelectedValue still reads the batch button.
            f.FActIkkatu->setChecked(false);
            f.FActAsist->setChecked(false);
        }
    } reset{*this};
    SendSelectedValue(Sender, Shift, Key);
}

// Collects the pick from the place that belongs to the item and hands it to the screen. A calendar
// or amount item accepts only its own page as the sender, so a stray call from another frame sends
// nothing.
void TFormSelecter::SendSelectedValue(QObject* Sender, Qt::KeyboardModifiers Shift, int Key)
{
    if (!OnSelecterSendData) return;
    TDatModSelecter& s = *FDatModSelecter;
    TSelecterSendData d;
    d.HinmeiRec.Clear();
    const TSelecterItem item = s.SelecterItem();
    if (isCalendarItem(item) || item == siPayGetudo) {
        if (Sender != FMyCalendar) return;
        QDate day = FMyCalendar->Date();
        // A payment month is sent as its first day: a press on 17 May sends 1 May.
        if (item == siPayGetudo) day = QDate(day.year(), day.month(), 1);
        d.Value = day;
        d.Code = 0;
    } else if ((item == siHinmei || item == siShop || item == siAllShop) &&
               (Sender == FFrFukuHinmei || Sender == FFrFukuHinmei->Grid())) {
        // The sub-item grid sends for itself: the child picked, not the
        // choice grid's current parent.
        TClientDataSet& c = FFrFukuHinmei->FukuSelecterClt();
        // An empty or closed sub-item list sends nothing, rather than falling back to the parent
        // in the choice grid.
        if (!c.Active() || c.IsEmpty()) return;
        d.Code = c.FieldByName(QStringLiteral("CODE")).AsInteger();
        d.Name = c.FieldByName(QStringLiteral("NAME")).AsString();
        if (item == siHinmei) HinmeiRecFromDataSet(c, d.HinmeiRec);
    } else if (isAmountItem(item)) {
        if (Sender != FFrCalclater) return;
        d.Value = FFrCalclater->AReg().Value();
        d.Code = 0;
    } else {
        d.Code = FFrSelecter->SelCODE();
        d.Name = FFrSelecter->SelNAME();
        // An item name also takes its whole row along, but only from an open list with rows;
        // otherwise the record stays cleared.
        if (item == siHinmei && s.SelecterClt() && s.SelecterClt()->Active() && !s.SelecterClt()->IsEmpty())
            HinmeiRecFromDataSet(*s.SelecterClt(), d.HinmeiRec);
    }
    // A code of -1 stops the send. Dates and amounts set 0 and pass.
    if (d.Code == -1) return;
    d.Kakikata = s.GetOutKakikata();
    d.All = FActIkkatu->isChecked();
    d.Key = Key;
    d.Shift = Shift;
    OnSelecterSendData(*this, d);
}

// Sends only nodes of type 60; a click on any other node sends nothing.
void TFormSelecter::TreeNodeSendData(QObject* Sender, int Key, Qt::KeyboardModifiers Shift, PHimokuData Data)
{
    (void)Sender;
    if (!Data || Data->NodeType != 60) return;
    // Copied now because the node may be gone when the queued call below runs.
    const int code = Data->Code;
    const QString name = Data->DataName;
    // With this setting the send waits until the present event is done. It then carries key 0 and
    // no modifier but Shift, and is dropped if the window has gone meanwhile.
    if (CommonState().SelecterYokoMove()) {
        const Qt::KeyboardModifiers shift = (Shift & Qt::ShiftModifier) ? Qt::ShiftModifier : Qt::NoModifier;
        QPointer<TFormSelecter> self(this);
        QMetaObject::invokeMethod(
            this, [self, code, name, shift] {
                if (self) self->sendTreeData(code, name, 0, shift);
            },
            Qt::QueuedConnection);
        return;
    }
    sendTreeData(code, name, Key, Shift);
}

// The tree's counterpart to SendSelectedValue, with the same release of batch and assist
// afterwards. The writing mode is not tested here; the tree's handler in DoCreateForm has done
// that.
void TFormSelecter::sendTreeData(int code, const QString& name, int key, Qt::KeyboardModifiers shift)
{
    struct Reset {
        TFormSelecter& f;
        ~Reset()
        {
            f.FSending = false;
            f.FActIkkatu->setChecked(false);
            f.FActAsist->setChecked(false);
        }
    } reset{*this};
    FSending = true;
    if (!OnSelecterSendData) return;
    TSelecterSendData d;
    d.HinmeiRec.Clear();
    d.Code = code;
    d.Name = name;
    d.Kakikata = FDatModSelecter->GetOutKakikata();
    d.All = FActIkkatu->isChecked();
    d.Key = key;
    d.Shift = shift;
    OnSelecterSendData(*this, d);
}

// ---------------------------------------------------------------------------
// writing mode, assist, idle

TKakiKata TFormSelecter::KakiKata() const { return FDatModSelecter->KakiKata(); }

void TFormSelecter::SetKakiKataAction(TKakiKata mode) { ActReadExecute(mode); }

// Reads the mode back instead of using the parameter, because KakiKataChange may have altered it:
// in embedded use a request for kkAuto becomes kkChange, and that is what gets remembered.
void TFormSelecter::ActReadExecute(TKakiKata mode)
{
    FDatModSelecter->SetKakiKata(mode);
    CommonState().SetMainKakikata(FDatModSelecter->KakiKata());
    FMyCalendar->Model().SetAllowSelect(FDatModSelecter->KakiKata() != kkRead);
}

// May change the new mode through the reference before it presses the matching action. With the
// assist pressed or in embedded use every mode but kkRead becomes kkChange. kkFeedEmpty has no
// action of its own and shares the one of kkFeed.
void TFormSelecter::KakiKataChange(TKakiKata& value)
{
    if (value != kkRead && FActAsist && FActAsist->isChecked()) value = kkChange;
    if (FEmbedMode && value != kkRead) value = kkChange;
    QAction* a = nullptr;
    switch (value) {
    case kkRead: a = FActRead; break;
    case kkAuto: a = FActAuto; break;
    case kkAppend: a = FActAppend; break;
    case kkChange: a = FActChange; break;
    case kkFeed:
    case kkFeedEmpty: a = FActFeed; break;
    }
    if (a) a->setChecked(true);
}

bool TFormSelecter::Ikkatu() const { return FActIkkatu->isChecked(); }
void TFormSelecter::SetIkkatu(bool v) { FActIkkatu->setChecked(v); }
bool TFormSelecter::Asist() const { return FActAsist->isChecked(); }
void TFormSelecter::SetAsist(bool v) { FActAsist->setChecked(v); }

// Follows the data module's assist state. Switching it off releases the batch button too. Checking
// the action from code sends no triggered signal, so ActAsistExecute does not run again.
void TFormSelecter::NeedAsistChange(bool value)
{
    if (value) FActAsist->setChecked(true);
    else {
        FActIkkatu->setChecked(false);
        FActAsist->setChecked(false);
    }
}

void TFormSelecter::ActAsistExecute()
{
    TDatModSelecter& s = *FDatModSelecter;
    const bool on = FActAsist->isChecked();
    s.SetNeedAsist(on);
    s.HimokuFromHinmei = false;
    // The screen may replace the search text with one of its own. The edit box is set by hand
    // because a null sender makes SearchTextChange leave it alone.
    if (s.NeedAsist() && FOnAsistText) {
        QString text = s.SearchText();
        FOnAsistText(FCurrentToolBtn, text);
        s.SetToSearchText(nullptr, text);
        FFrSelecter->EdName()->setText(text);
    }
    // Only a search text narrows the list: with nothing to search for the
    // list stays the plain one, and so does the writing mode of its choices.
    const bool keep = s.NeedAsist() && !s.SearchText().isEmpty();
    // Whether the assist holds was worked out above this call, since ListSelecterSet switches the
    // assist request off on its way out. The two lines below then put the flag and the button back
    // to that result.
    ListSelecterSet(s.SelecterItem(), FHimokuCode, FTopNodeMode, s.SearchText(), true, nullptr);
    s.Asisted = s.Asisted || keep;
    FActAsist->setChecked(keep);
}

// Reopens the list with the text of the edit box when a refresh has been asked for, and otherwise
// does nothing. On the empty, calculator and calendar pages there is no list, so the request is
// just dropped.
void TFormSelecter::IdleWork()
{
    TDatModSelecter& s = *FDatModSelecter;
    if (!s.NeedRefesh) return;
    s.HimokuFromHinmei = false;
    // The edit box is named as the sender so that SearchTextChange does not write the text back
    // into it.
    s.SetToSearchText(FFrSelecter->EdName(), FFrSelecter->EdName()->text());
    if (s.SelecterItem() == siNon || ActivePage() == spOff || ActivePage() == spCalc || ActivePage() == spCalender) {
        s.NeedRefesh = false;
        return;
    }
    ListSelecterSet(s.SelecterItem(), FHimokuCode, FTopNodeMode, s.SearchText(), false, nullptr);
}

void TFormSelecter::SearchTextChange(QObject* sender, const QString& text)
{
    // Copies a text set by another control into the edit box. The box's own changes and texts set
    // without a sender are left alone, and an equal text is not set again.
    if (sender && sender != FFrSelecter->EdName() && FFrSelecter->EdName()->text() != text)
        FFrSelecter->EdName()->setText(text);
}

// A search text belongs to one kind of field, so both edit boxes are emptied. The frames are null
// while DoCreateForm is still at work.
void TFormSelecter::SelecterItemChanged()
{
    // Every move to another kind of field comes here; most find them empty.
    if (FFrSelecter && !FFrSelecter->EdName()->text().isEmpty()) FFrSelecter->EdName()->clear();
    if (FFrFukuHinmei && !FFrFukuHinmei->EdName()->text().isEmpty()) FFrFukuHinmei->EdName()->clear();
}

// ---------------------------------------------------------------------------
// showing, hiding, placing

bool TFormSelecter::Floating() const { return FActFloating->isChecked(); }
bool TFormSelecter::Pinned() const { return FActPin->isChecked(); }
void TFormSelecter::SetFloating(bool v) { FActFloating->setChecked(v); }
void TFormSelecter::SetPinned(bool v) { FActPin->setChecked(v); }

// A forced show also cancels an earlier close by the user. Without force the window opens only
// when the popup setting is on and the user has not closed it; one already visible is left as it
// is.
void TFormSelecter::ShowSelecter(bool Force)
{
    if (Force) FClosedByUser = false;
    if (!(Force || CommonState().SelectorAutoPupup()) || FClosedByUser || isVisible()) return;
    applyScreenBounds();
    // Opening by itself under the pointer, the window ignores the presses of
    // a double click's time: they were meant for what was there before.
    if (!Force && parentWidget() && QRect(mapToGlobal(QPoint(0, 0)), size()).contains(QCursor::pos())) {
        if (!FShownUnderPointer.isValid()) qApp->installEventFilter(this);
        FShownUnderPointer.start();
        // The 50 ms put the timer past the limit it tests. With an interval of 400 and a second
        // opening after 300, the first timer fires at 450, finds only 150 elapsed and leaves the
        // filter; the second fires at 750, finds 450 and removes it.
        QTimer::singleShot(QApplication::doubleClickInterval() + 50, this, [this] {
            if (FShownUnderPointer.isValid() && FShownUnderPointer.elapsed() > QApplication::doubleClickInterval()) {
                FShownUnderPointer.invalidate();
                qApp->removeEventFilter(this);
            }
        });
    }
    show();
    raise();
    // A floating window takes the activation when it shows. It is handed back to the main window
    // once the show has been handled, so typing goes on there.
    if (!parentWidget() && FDockParent) {
        QPointer<QWidget> main(FDockParent);
        QMetaObject::invokeMethod(
            this, [main] {
                if (main) main->activateWindow();
            },
            Qt::QueuedConnection);
    }
}

// The flag keeps later unforced requests from bringing the window back; a forced show clears it.
void TFormSelecter::CloseByUser()
{
    FClosedByUser = true;
    HideSelecter();
}

void TFormSelecter::HideSelecter()
{
    if (isVisible()) storeBoundsToScreen();
    hide();
}

void TFormSelecter::CloseSelecter()
{
    HideSelecter();
    ResetSelecter();
}

// Leaves the window alone while the choice editor is open and while it is floating or pinned.
void TFormSelecter::AutoHideSelecter()
{
    if (TFormSelecterEdit::Current() || Floating() || Pinned()) return;
    HideSelecter();
    ResetSelecter();
}

void TFormSelecter::ResetSelecter()
{
    // The item goes first, which detaches the grid's source before the lists under it are closed.
    FDatModSelecter->SetSelecterItem(siNon);
    SetActivePage(spOff);
    ClearSelecterData();
    for (QToolButton* b : FItemButtons) b->setChecked(false);
}

// Does nothing while the choice editor is open, because that works on these datasets. Raising
// FTopNodeChanged makes the next category request build the tree anew.
void TFormSelecter::ClearSelecterData()
{
    if (TFormSelecterEdit::Current()) return;
    FDatModSelecter->HimokuClt.Close();
    FDatModSelecter->Clear();
    FTopNodeChanged = true;
}

void TFormSelecter::SetCalenderDate(const QDate& Value)
{
    // During a send the date comes from the calendar itself, so it is not set again.
    if (FSending || !Value.isValid()) return;
    FMyCalendar->SetDate(Value);
}

// Replaces the calendar's holidays with the entries of HoliDayList that are marked hdPublic; days
// of other kinds are left out.
void TFormSelecter::SetHoliday()
{
    TMyCalendarModel& m = FMyCalendar->Model();
    m.ClearHolyDay();
    for (const THoliDayRec& r : HoliDayList)
        if (r.HoliDayType.Contains(hdPublic)) m.AddHolyDay(r.RecDate);
}

// Embedded, only reading and changing remain: any other mode turns into kkChange, and
// KakiKataChange keeps it so from then on. The flag is set first because that handler reads it.
void TFormSelecter::SetEmbedMode(bool Value)
{
    FEmbedMode = Value;
    if (Value) {
        TKakiKata k = FDatModSelecter->KakiKata();
        if (k != kkRead && k != kkChange) FDatModSelecter->SetKakiKata(kkChange);
    }
    for (QAction* a : {FActAuto, FActAppend, FActFeed, FActIkkatu, FActSettei, FActFloating, FActPin, FNaviItem})
        a->setVisible(!Value);
}

// Turns the window into a plain child without its own title strip. Qt hides a widget when its
// window flags change, so it has to be shown again afterwards.
void TFormSelecter::PrepareEmbed()
{
    ShowCaption();
    setWindowFlags(Qt::Widget);
}

void TFormSelecter::ApplyFloating()
{
    // Asked before the change of parent, because setParent hides the window; the last line shows
    // it again.
    const bool wasVisible = isVisible();
    if (Floating()) {
        // The place on the screen is taken before the parent goes, so the window floats off
        // without jumping. The pin is hidden while floating, as a floating window already stays
        // open.
        const QPoint at = mapToGlobal(QPoint(0, 0));
        setParent(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        move(at);
        ShowCaption();
        FActPin->setVisible(false);
    } else {
        setParent(FDockParent, Qt::Widget);
        HideCaption();
        if (!FEmbedMode) FActPin->setVisible(true);
        applyScreenBounds();
    }
    if (wasVisible) show();
}

// The caption meant here is that of the window system. Without it the window shows its own title
// strip to drag and close by; ShowCaption does the opposite.
void TFormSelecter::HideCaption()
{
    FCaptionShown = false;
    FPbTitle->show();
}

void TFormSelecter::ShowCaption()
{
    FCaptionShown = true;
    FPbTitle->hide();
}

// Fits a rectangle into the main window's central widget, or into the whole parent when there is
// none. Without either window the rectangle comes back unchanged.
QRect TFormSelecter::AdjustSelecterRect(const QRect& Proposed) const
{
    const QWidget* main = FDockParent ? FDockParent.data() : parentWidget();
    if (!main) return Proposed;
    const QMainWindow* mw = qobject_cast<const QMainWindow*>(main);
    const QSize client = mw && mw->centralWidget() ? mw->centralWidget()->size() : main->size();
    return AdjustSelecterRectIn(Proposed, client);
}

void TFormSelecter::FocusActivePage()
{
    QWidget* w = nullptr;
    switch (ActivePage()) {
    case spCalender: w = FMyCalendar; break;
    case spSelector: w = FFrSelecter->Grid(); break;
    case spTree: w = FFrTree; break;
    case spCalc: w = FFrCalclater->KeyEdit(); break;
    case spOff: break;
    }
    // The empty page has no widget, and a page that cannot be seen or is disabled gets no focus.
    if (w && w->isVisible() && w->isEnabled()) w->setFocus();
}

void TFormSelecter::ShowFukuHinmei()
{
    FPnlFukuHinmei->show();
    FFrSelecter->SetFukuSentakusi();
}

// Hides the sub-item dock once the user has left it. It stays while the choice editor is open, the
// mouse is over it or the focus is inside it.
void TFormSelecter::AutoHideFukuHinmei()
{
    if (TFormSelecterEdit::Current() || !FPnlFukuHinmei->isVisible()) return;
    if (FPnlFukuHinmei->underMouse() || FPnlFukuHinmei->isAncestorOf(QApplication::focusWidget())) return;
    FPnlFukuHinmei->hide();
    FFrSelecter->SetFukuSentakusi();
}

void TFormSelecter::optionsExecute()
{
    if (RunOptionsDialog) RunOptionsDialog(this);
    else {
        TFormDispInputSettei dlg(FDatMod, FSettings, TDispInputOpener::InputAssist, this);
        dlg.exec();
    }
    // Runs however the dialog ended. Settings such as the tree display decide which page and
    // statement the current list uses, so the list is asked for again.
    ListSelecterSet(SelecterItem(), FHimokuCode, FTopNodeMode, FDatModSelecter->SearchText(), false, nullptr);
    if (isVisible()) {
        FFrSelecter->update();
        FFrFukuHinmei->update();
    }
    if (FLinkForm) {
        FLinkForm->SetCodeMode(CommonState().CodeInput());
        FLinkForm->SetAlwaysShowEditor(CommonState().AlwaysShowEditor());
    }
}

// ---------------------------------------------------------------------------
// settings and look

void TFormSelecter::ReadSetting()
{
    // The resize below reaches SaveSetting through resizeEvent. Without this flag the present
    // panel sizes would be written over the stored ones before those are read.
    FSetting = true;
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{FSetting};
    const int h = std::max(kMinSize, FSettings.ReadInteger(kSection, QStringLiteral("SelecterHeight"), height()));
    const int w = std::max(kMinSize, FSettings.ReadInteger(kSection, QStringLiteral("SelecterWidth"), width()));
    resize(w, h);
    // On the first run a panel width of 150 and the present panel height are stored, and the reads
    // below then find them.
    if (!FSettings.ValueExists(kSection, QStringLiteral("SelecterPanelWidth"))) {
        FSettings.WriteInteger(kSection, QStringLiteral("SelecterPanelWidth"), 150);
        FSettings.WriteInteger(kSection, QStringLiteral("SelecterPanelHeight"), FFrSelecter->PanelHeight());
    }
    FFrSelecter->SetPanelWidth(
        FSettings.ReadInteger(kSection, QStringLiteral("SelecterPanelWidth"), FFrSelecter->PanelWidth()));
    FFrSelecter->SetPanelHeight(
        FSettings.ReadInteger(kSection, QStringLiteral("SelecterPanelHeight"), FFrSelecter->PanelHeight()));
    FFrSelecter->PnlSelecterResize();
}

// Called on every resize and when the grid frame reports a new panel size. It does nothing while
// settings are being read or before the frame exists.
void TFormSelecter::SaveSetting()
{
    if (FSetting || !FFrSelecter) return;
    FSettings.WriteInteger(kSection, QStringLiteral("SelecterPanelHeight"), FFrSelecter->PanelHeight());
    FSettings.WriteInteger(kSection, QStringLiteral("SelecterPanelWidth"), FFrSelecter->PanelWidth());
    FSettings.WriteInteger(kSection, QStringLiteral("SelecterHeight"), height());
    FSettings.WriteInteger(kSection, QStringLiteral("SelecterWidth"), width());
}

void TFormSelecter::DpiScaled(double scale)
{
    // Multiplies the present minimum, so the scale counts from the last one set: 120 becomes 180
    // at 1.5, and a second call starts from 180. Fractions are cut off.
    if (FPnlFukuHinmei) FPnlFukuHinmei->setMinimumHeight(int(FPnlFukuHinmei->minimumHeight() * scale));
}

void TFormSelecter::SetBarFont()
{
    TCommonForm::SetBarFont();
    const QFont f = QApplication::font();
    // Reaches the nested record and assist bars as well, as the search goes through all levels of
    // children.
    for (QToolBar* b : findChildren<QToolBar*>()) b->setFont(f);
    if (FFrTree) FFrTree->DoSetFont();
}

void TFormSelecter::CalcDispSize()
{
    if (FFrSelecter) FFrSelecter->DoSetSizeByFont();
    if (FFrFukuHinmei) FFrFukuHinmei->DoSetSizeByFont();
}

void TFormSelecter::SkinChanged(const TSkinInfo& skin)
{
    if (!FPbTitle) return;
    if (skin.HasPainter) {
        const quint32 c = skin.ContentColor;
        // The colour has red in its lowest byte: 0xC0A080 gives red 0x80, green 0xA0 and blue
        // 0xC0.
        FPbTitle->back = QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
        FPbTitle->text = skin.LightHeaderText ? Qt::white : Qt::black;
    } else {
        FPbTitle->back = QColor(0xF0, 0xF0, 0xF0);
        FPbTitle->text = Qt::black;
    }
    FPbTitle->update();
}

void TFormSelecter::resizeEvent(QResizeEvent* e)
{
    TCommonForm::resizeEvent(e);
    SaveSetting();
}

void TFormSelecter::showEvent(QShowEvent* e)
{
    TCommonForm::showEvent(e);
    // The keypad's marks keep their colours while the window is hidden (every
    // recolouring repolishes the labels): a show makes them active again.
    FFrCalclater->FormActivate();
}

void TFormSelecter::setVisible(bool visible)
{
    // Before Qt shows the children: the parked page shows with them.
    if (visible && FPageMain && !isVisible()) FPageMain->unpark();
    TCommonForm::setVisible(visible);
}

void TFormSelecter::hideEvent(QHideEvent* e)
{
    // Sent before Qt hides the children, and only when this window itself is
    // hidden (not with its main window nor by the window system).
    if (!e->spontaneous() && isHidden() && FPageMain) FPageMain->park();
    TCommonForm::hideEvent(e);
}

void TFormSelecter::closeEvent(QCloseEvent* e)
{
    // Closing only hides; the bounds go back to the screen when docked.
    HideSelecter();
    // Refusing the event keeps the window alive for the next field. Unlike the button on the title
    // strip this does not mark the window as closed by the user, so it may pop up again by itself.
    e->ignore();
}

void TFormSelecter::changeEvent(QEvent* e)
{
    TCommonForm::changeEvent(e);
    if (e->type() == QEvent::ActivationChange) {
        // Docked, the window counts as active whenever the main window around it is, so the keypad
        // follows that window's activation.
        if (isActiveWindow()) FFrCalclater->FormActivate();
        else FFrCalclater->FormDeactivate();
    }
}
