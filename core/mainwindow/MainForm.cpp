/*
 * Builds the main window of the account book and steers its screens from the first show to the
 * close. FormCreate makes the widgets and hooks; the first show then opens the book and goes on to
 * startUp or RescueMode. Screens are made on demand and listed in FFrameList, with FCurrentFrame
 * as the one in use, and sit on tab sheets or in MDI sub-windows as MdiMode says. Tab changes pass
 * through pageChanging and pageChanged, which attachPageHandlers switches off while code moves
 * tabs itself. Closing asks the current screen, logs out, backs up and saves the placement.
 */
#include "MainForm.h"

#include "AppRegistry.h"
#include "BarHelpRoutines.h"
#include "BookFileForm.h"
#include "ComMod.h"
#include "CommonState.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "Exceptions.h"
#include "FormPlacement.h"
#include "FormRoutines.h"
#include "FrameRegistry.h"
#include "PageControl.h"
#include "Prompt.h"
#include "Query.h"
#include "TabPictures.h"
#include "TabbedToolBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

TMainForm* TMainForm::s_instance = nullptr;

namespace {

const QString kFrameTag = QStringLiteral("Tag");

// The kind is the "Tag" property that CreateFrame sets; a null screen or one without the property
// gives 0.
int frameKindOf(const TCommonFrameForm* f)
{
    return f ? f->property("Tag").toInt() : 0;
}

}  // namespace

// Only notes its partners and the arguments after the program name. The widgets come with
// FormCreate, so methods that touch FPageControl or FMdiArea need that call first.
TMainForm::TMainForm(TDatMod& datMod, TComMod* comMod, QWidget* parent)
    : TCommonForm(parent), FDatMod(datMod), FComMod(comMod)
{
    s_instance = this;
    setObjectName(QStringLiteral("MainForm"));
    FArguments = QCoreApplication::arguments().mid(1);
}

TMainForm::~TMainForm()
{
    if (FIdleTimer) FIdleTimer->stop();
    // A closed screen waits for the event loop to delete it; when the window
    // goes first (at the program's end, or a book's window replaced) the
    // screen goes now, while the data module its datasets read is still there.
    for (const QPointer<TCommonFrameForm>& f : std::exchange(FLetGoFrames, {}))
        delete f.data();
    // The screens still open let go of the assistant before it goes, as a
    // closed screen does: a window destroyed without its close (the
    // unattended end after a refused close) would leave them calling it.
    for (TCommonFrameForm* f : FFrameList)
        if (auto* s = dynamic_cast<ISelecterInterface*>(f)) s->DetachSelecter();
    if (FSelecter) delete FSelecter.data();
    FCurrentFrame = nullptr;
    // Screens are children of the window and go with it; the list only refers to them.
    FFrameList.clear();
    // These callbacks capture this window, and the data module may live longer, so they are
    // emptied before the window is gone.
    TDatModServices& s = FDatMod.Services();
    s.SetCaption = {};
    s.ShowOffline = {};
    s.CalcStatusTotals = {};
    s.BuildScreenTabs = {};
    s.CloseScreens = {};
    s.CloseOtherWindows = {};
    s.FocusMainWindow = {};
    s.CheckShowActions = {};
    s.ApplyAllBtnShow = {};
    s.DropAssistantCandidates = {};
    s.CloseAssistant = {};
    if (FComMod) FComMod->SetRibbonStyle = {};
    SetFrameEnvironment(nullptr);
    // Another window may have entered itself here since; only this window's own entry is cleared.
    if (s_instance == this) s_instance = nullptr;
}

// ---------------------------------------------------------------------------
// Creation

void TMainForm::FormCreate()
{
    setWindowTitle(AppTitle);
    SetFrameEnvironment(this);
    // The view style decides how the commands are made, so it is read first.
    TMyRegistryIniFile& reg = FormSettings();
    FNoShowHint = ReadOr<bool>([&] { return reg.ReadBool(RegKeys::MainForm, QStringLiteral("NoShowHint"), false); }, false);
    // Only a stored ViewStyle of 1 means MDI. The value goes into the program-wide MdiMode, which
    // CreateFrame passes on to each new screen.
    MdiMode = ReadOr<qint32>([&] { return reg.ReadInteger(RegKeys::MainForm, QStringLiteral("ViewStyle"), 0); }, 0) == 1;
    // Written with its default on a first start, so the option dialog finds it.
    FShowTabImage = ReadOr<bool>([&] { return reg.GetData(RegKeys::MainForm, QStringLiteral("ShowTabImage"), true); }, true);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    buildActions();
    Action(QStringLiteral("ActPrint"))->setEnabled(false);  // until a screen can print
    buildExportMenus();
    buildRibbon();
    layout->addWidget(FRibbon);

    FPageControl = new TPageControl(central);
    FPageControl->setObjectName(QStringLiteral("PageControl"));
    FPageControl->setDocumentMode(true);
    FPageControl->setIconSize(QSize(16, 16));
    layout->addWidget(FPageControl, 1);

    FPnlTopMenu = new QWidget(FPageControl);
    FPnlTopMenu->setObjectName(QStringLiteral("PnlTopMenu"));
    auto* top = new QHBoxLayout(FPnlTopMenu);
    top->setContentsMargins(0, 0, 2, 0);
    top->setSpacing(2);
    FBtnReserve = new QToolButton(FPnlTopMenu);
    FBtnReserve->setDefaultAction(Action(QStringLiteral("ActShowReserve")));
    FBtnTokubetu = new QToolButton(FPnlTopMenu);
    FBtnTokubetu->setDefaultAction(Action(QStringLiteral("ActTokubetu")));
    top->addWidget(FBtnReserve);
    top->addWidget(FBtnTokubetu);
    FPageControl->setCornerWidget(FPnlTopMenu, Qt::TopRightCorner);
    FPnlTopMenu->hide();

    FMdiArea = new QMdiArea(central);
    FMdiArea->setObjectName(QStringLiteral("MdiArea"));
    layout->addWidget(FMdiArea, 1);
    FMdiArea->hide();
    connect(FMdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::mdiActivated);

    buildStatusBar();
    buildMdiMenu();
    menuBar()->hide();

    FHinmeiLabel = new QLabel(this);
    FHinmeiLabel->setObjectName(QStringLiteral("ST_Hinmei"));
    FHinmeiLabel->setFrameShape(QFrame::Box);
    FHinmeiLabel->setAutoFillBackground(true);
    FHinmeiLabel->hide();
    FHintTimer = new QTimer(this);
    FHintTimer->setSingleShot(true);
    connect(FHintTimer, &QTimer::timeout, this, [this] {
        if (QCoreApplication::closingDown()) return;
        for (int kind : {fkIri, fkDeru, fkKouza, fkKouzaSyukei})
            if (auto* owner = dynamic_cast<IHinmeiLabelOwner*>(FindFrame(kind))) owner->HideHinmeiLabel();
        FHinmeiLabel->hide();
    });

    // The help request of the application shows the contents.
    auto* help = new QAction(this);
    help->setShortcut(QKeySequence::HelpContents);
    help->setShortcutContext(Qt::ApplicationShortcut);
    connect(help, &QAction::triggered, this, [] { ShowHelpContents(); });
    addAction(help);

    FStarting = true;
    FCurrentFrame = nullptr;
    FExportPopupIndex = 0;
    // The tab handlers stay off until startUp, since no book is open yet and a tab change would
    // create a screen.
    attachPageHandlers(false);

    resize(1090, 660);
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - rect().center());
    }

    for (QAction* a : std::as_const(FActions)) a->setToolTip(FNoShowHint ? QString() : a->statusTip());
    ClearStatusTotal();
    setMdiStyle(MdiMode);

    // The season comes first, because ResetPaceTabImages then draws the icons with it.
    SetSeasonImages(QDate::currentDate());
    ResetPaceTabImages();

    if (FComMod) {
        // The skin was applied before this window could listen, so the ribbon is brought into line
        // once by a direct call; later changes arrive through the callback. The native look passes
        // "White" together with the native flag.
        FComMod->SetRibbonStyle = [this](const QString& skin, bool native) { SetRibbonStyle(skin, native); };
        SetRibbonStyle(FComMod->UseSkins() == usNative ? QStringLiteral("White") : FComMod->SkinName(),
                       FComMod->UseSkins() == usNative);
    }
    restorePlacement();
    installDataModuleServices();

    FIdleTimer = new QTimer(this);
    FIdleTimer->setInterval(100);
    connect(FIdleTimer, &QTimer::timeout, this, &TMainForm::IdleWork);
    FIdleTimer->start();
    qApp->installEventFilter(this);
}

// Hands the data module its way back into the window. The lambdas capture this, so the destructor
// has to empty each service set here; one added here needs its line there too.
void TMainForm::installDataModuleServices()
{
    TDatModServices& s = FDatMod.Services();
    s.SetCaption = [this](const QString& caption) { SetDataCaption(caption); };
    s.ShowOffline = [this] {
        ClearStatusTotal();
        updateActionStates();
    };
    s.CalcStatusTotals = [this] { CalcStatusTotal(); };
    s.BuildScreenTabs = [this] { MakeTabs(); };
    s.CloseScreens = [this](bool all) { CloseFrames(all); };
    s.CloseOtherWindows = [this] {
        if (FMemo) FMemo->close();
        if (FSelecter && FServices.CloseSelecter) FServices.CloseSelecter(FSelecter);
    };
    s.FocusMainWindow = [this] { activateWindow(); };
    s.CheckShowActions = [this](bool reserved, bool tokubetu) { CheckShowActions(reserved, tokubetu); };
    s.ApplyAllBtnShow = [this] { ApplyAllBtnShow(); };
    s.DropAssistantCandidates = [this] {
        if (FSelecter && FServices.ClearSelecterData) FServices.ClearSelecterData(FSelecter);
    };
    s.CloseAssistant = [this] {
        if (FSelecter && FServices.CloseSelecter) FServices.CloseSelecter(FSelecter);
    };
}

void TMainForm::restorePlacement()
{
    // A place that cannot be read or that no window could have (no size,
    // a size beyond any monitor) leaves the window at its default place.
    TMyRegistryIniFile& reg = FormSettings();
    const QString S = RegKeys::MainForm;
    if (!ReadOr<bool>([&] { return reg.ValueExists(S, RegKeys::Top); }, false)) return;
    bool ok = true;
    // Problems are gathered in ok instead of leaving at once: text that is no integer and a
    // registry error both clear it, and the one test after the four reads decides.
    auto value = [&](const QString& name) {
        try {
            if (reg.GetDataType(S, name) != TRegDataType::rdInteger && reg.ValueExists(S, name)) {
                // A text value must at least read as an integer.
                bool isInt = false;
                reg.ReadString(S, name, QString()).trimmed().toInt(&isInt);
                if (!isInt) ok = false;
            }
            return reg.ReadInteger(S, name, 0);
        } catch (const ERegistryException&) {
            ok = false;
            return 0;
        }
    };
    const int w = value(RegKeys::Width), h = value(RegKeys::Height);
    const int l = value(RegKeys::Left), t = value(RegKeys::Top);
    constexpr int limit = 100000;
    // Width is accepted from 200 and height from 150, both up to 100000, so a width read as 0
    // keeps the default place. Negative Left and Top pass, as a monitor left of or above the
    // primary one has them.
    if (!ok || w < 200 || h < 150 || w > limit || h > limit || std::abs(l) > limit || std::abs(t) > limit) return;
    try {
        RestoreFormPlacement(*this, S, reg);
    } catch (const ERegistryException&) {
        resize(1090, 660);
    }
}

void TMainForm::LoadFormFont()
{
    TCommonForm::LoadFormFont();
    setFontLayout();
}

// ---------------------------------------------------------------------------
// Screens and tabs

TCommonFrameForm* TMainForm::FindFrame(int Kind) const
{
    for (TCommonFrameForm* f : FFrameList)
        if (frameKindOf(f) == Kind) return f;
    return nullptr;
}

QWidget* TMainForm::FindTabSheet(int Kind) const
{
    const int i = FPageControl->IndexOfKind(Kind);
    return i < 0 ? nullptr : FPageControl->widget(i);
}

// Does nothing for a kind without a tab, a position outside the tabs or a tab already in place, so
// MakeTabs can call it for each wanted kind without testing first.
void TMainForm::SetTabIndex(int Kind, int Position)
{
    const int i = FPageControl->IndexOfKind(Kind);
    if (i < 0 || Position < 0 || Position >= FPageControl->count() || i == Position) return;
    FPageControl->tabBar()->moveTab(i, Position);
}

QList<int> TMainForm::TabKinds() const
{
    QList<int> kinds;
    for (int i = 0; i < FPageControl->count(); ++i) kinds.append(FPageControl->KindAt(i));
    return kinds;
}

// False when the kind has no tab or when the tab control turns the request down.
bool TMainForm::RequestTab(int Kind)
{
    const int i = FPageControl->IndexOfKind(Kind);
    return i >= 0 && FPageControl->RequestIndex(i);
}

// Makes and lists a hidden screen without placing it: the caller puts it on a sheet or into a
// sub-window and runs FirstShowInit. Null when there is no factory for the kind or the factory
// gives nothing.
TCommonFrameForm* TMainForm::CreateFrame(int Kind)
{
    const TFrameFactory make = GetFrameClass(Kind);
    if (!make) return nullptr;
    // Held here so that an exception from CreateForm deletes the half-made screen. The list takes
    // it only after CreateForm has succeeded, and release then leaves it to its Qt parent.
    std::unique_ptr<TCommonFrameForm> frame(make(this, MdiMode));
    if (!frame) return nullptr;
    frame->setProperty("Tag", Kind);
    const TFrameKindInfo* info = FrameKindInfo(Kind);
    frame->setObjectName((info ? info->ClassName : QString::fromLatin1(frame->metaObject()->className())) +
                         QStringLiteral("A"));
    frame->resize(900, 650);
    frame->setWindowTitle(FrameTitle(Kind));
    frame->hide();
    frame->CreateForm();
    connect(frame.get(), &TCommonFrameForm::FrameClosed, this, &TMainForm::frameClosed);
    FFrameList.append(frame.get());
    return frame.release();
}

// Finds the screen or creates it, makes it current, brings its tab or sub-window forward and
// refreshes it. It does not ask the screen being left; callers such as ActIriExecute and
// pageChanging have done that already.
void TMainForm::ShowFrame(int Kind)
{
    if (Kind == fkDataKanri && FMemo) FMemo->hide();
    TWaitCursor wait;
    TCommonFrameForm* frame = FindFrame(Kind);
    if (!frame) {
        frame = CreateFrame(Kind);
        if (!frame) return;
        if (MdiMode) {
            QMdiSubWindow* sub = FMdiArea->addSubWindow(frame);
            sub->setWindowTitle(frame->windowTitle());
            // Closing must not destroy the sub-window by itself, since frameClosed first takes the
            // screen out of it and then deletes it.
            sub->setAttribute(Qt::WA_DeleteOnClose, false);
            sub->resize(900, 650);
        } else if (QWidget* sheet = FindTabSheet(Kind)) {
            sheet->layout()->addWidget(frame);
        }
        // FirstShowInit runs once, right after creation. If it throws, the screen leaves the list
        // and is deleted, so the next ShowFrame starts afresh instead of finding a
        // half-initialised one.
        try {
            if (auto* f = dynamic_cast<IFrameInterface*>(frame)) f->FirstShowInit();
        } catch (...) {
            FFrameList.removeAll(frame);
            delete frame;
            throw;
        }
    }
    FCurrentFrame = frame;
    if (!MdiMode) {
        const int i = FPageControl->IndexOfKind(Kind);
        if (i >= 0 && FPageControl->currentIndex() != i) {
            // With the handlers on, this index change would come back through pageChanged into
            // ChangeFrame and here again. Afterwards they return to the state found, which may be
            // off.
            const bool attached = FPageHandlers;
            attachPageHandlers(false);
            FPageControl->setCurrentIndex(i);
            attachPageHandlers(attached);
        }
    }
    if (frame->isHidden()) frame->show();
    if (MdiMode)
        if (QMdiSubWindow* sub = subWindowOf(frame)) {
            sub->show();
            FMdiArea->setActiveSubWindow(sub);
        }
    // Screens that already exist need this too: in tab mode RefreshAllFrames leaves the other
    // screens alone, and they catch up here when next shown.
    frame->RefreshIfStale();
}

// The common path once leaving has been allowed: it drops the assistant's candidates, shows the
// screen and recalculates the status totals. CheckSyukeiMessage comes last because the fkNenSyusi
// screen has to exist by then.
void TMainForm::ChangeFrame(int Kind)
{
    if (FSelecter && FServices.ClearSelecterData) FServices.ClearSelecterData(FSelecter);
    ShowFrame(Kind);
    CalcStatusTotal();
    // In MDI mode the checked command stands in for the selected tab: going to kind 3 checks the
    // action tagged 3 and unchecks the other positive tags, while actions with tag 0 are left
    // alone.
    if (MdiMode)
        for (QAction* a : std::as_const(FActions))
            if (a->property("Tag").toInt() > 0) a->setChecked(a->property("Tag").toInt() == Kind);
    if (Kind == fkNenSyusi)
        if (auto* y = dynamic_cast<ISyukeiMessageInterface*>(FindFrame(Kind))) y->CheckSyukeiMessage();
}

// Ignores negative kinds. The InterBase refusal comes before CanLeaveFrame, so asking for a kind
// that cannot be shown does not make the current screen settle its edits.
void TMainForm::ActIriExecute(int Kind)
{
    if (Kind < 0) return;
    if (FDatMod.InterBase() && KindRefusedOnInterBase(Kind)) {
        zk::showMessage(InterBaseRefusedMessage);
        return;
    }
    if (!CanLeaveFrame(FCurrentFrame)) return;
    ChangeFrame(Kind);
}

// Runs from the screen's own FrameClosed signal, so the object is still in use further up the call
// stack; that is why it goes to LetGoFrame and is not deleted here.
void TMainForm::frameClosed(TCommonFrameForm* frame)
{
    if (frame == FCurrentFrame) FCurrentFrame = nullptr;
    if (auto* s = dynamic_cast<ISelecterInterface*>(frame)) s->DetachSelecter();
    frame->Deactivate();
    FFrameList.removeAll(frame);
    if (QMdiSubWindow* sub = subWindowOf(frame)) {
        // Given the inner widget, QMdiArea only detaches it from its sub-window. The sub-window
        // stays and is deleted separately, without taking the screen along.
        FMdiArea->removeSubWindow(frame);
        sub->deleteLater();
    }
    LetGoFrame(frame);
}

// Without a parent the screen no longer goes with its sheet or window, and its deletion waits for
// the event loop. FLetGoFrames remembers it so that the destructor can delete it early; pointers
// already emptied are dropped on each call, which keeps the list short.
void TMainForm::LetGoFrame(TCommonFrameForm* frame)
{
    frame->setParent(nullptr);
    frame->deleteLater();
    FLetGoFrames.removeIf([](const QPointer<TCommonFrameForm>& p) { return p.isNull(); });
    FLetGoFrames.append(frame);
}

// Without All, the fkDataKanri screen stays open and the tabs remain in use; with All, the tab
// control is hidden and its handlers are switched off as well.
void TMainForm::CloseFrames(bool All)
{
    if (All) {
        attachPageHandlers(false);
        FPageControl->hide();
    }
    // A copy, because closing a screen can come back through frameClosed and shorten FFrameList.
    // Going backwards closes the most recently made screen first.
    const QList<TCommonFrameForm*> frames = FFrameList;
    for (qsizetype i = frames.size() - 1; i >= 0; --i) {
        TCommonFrameForm* f = frames[i];
        if (!All && frameKindOf(f) == fkDataKanri) continue;
        f->close();
    }
}

// Only MDI mode refreshes the other screens now, as several can be visible at once; in tab mode
// they wait for ShowFrame. The current screen comes last.
void TMainForm::RefreshAllFrames()
{
    FDatMod.SetLastUpdateTime(QDateTime::currentDateTime());
    TWaitCursor wait;
    if (MdiMode)
        for (TCommonFrameForm* f : QList<TCommonFrameForm*>(FFrameList))
            if (f != FCurrentFrame) f->RefreshIfStale();
    if (FCurrentFrame) FCurrentFrame->RefreshIfStale();
}

// Kinds 1 to 3 map to the screen kind one higher, so 1 opens screen 2 and 3 opens screen 4; other
// values are ignored.
void TMainForm::JumpToEntryDate(int Kind, const QDate& Date)
{
    if (Kind < 1 || Kind > 3) return;
    if (!CanLeaveFrame(FCurrentFrame)) return;
    const int screen = Kind + 1;
    if (MdiMode) {
        ChangeFrame(screen);
    } else {
        const int i = FPageControl->IndexOfKind(screen);
        if (i < 0) return;
        // Selecting the tab that is already current sends no currentChanged, so in that case
        // ChangeFrame has to be called directly.
        if (FPageControl->currentIndex() != i)
            FPageControl->setCurrentIndex(i);  // the change handler shows the screen
        else
            ChangeFrame(screen);
    }
    if (auto* e = dynamic_cast<IEntryFrameInterface*>(FindFrame(screen)))
        e->JumpToData(-1, -1, Date, -1, QDate(), Kind, 1, true);
}

// Looks the entry up and opens the entry screen of its origin at that line. It quietly does
// nothing without a connection, for a deleted or absent entry, and for an origin outside 1 to 3,
// where a null origin counts as 0.
void TMainForm::JumpToDataNo(int DataNo)
{
    if (!FDatMod.DataBaseConnected()) return;
    zk::db::Query q(FDatMod.MainConnection());
    // The outer join keeps entries that have no header row; their GETUDO is null and goes on as an
    // invalid date. The column order matters, since the fields are read by position.
    q.setSql(QStringLiteral("SELECT S.DATANO, S.KARICODE, S.KASICODE, S.RECDATE, S.RECEIPTNO, S.ORIGIN, S.STYLE, "
                            "H.GETUDO FROM SIWAKE S LEFT OUTER JOIN SIWAKE_HEADER H ON S.RECEIPTNO = H.DATANO "
                            "WHERE S.DATANO = :DATANO AND S.DELETED = False"));
    q.param(QStringLiteral("DATANO")).setInt(DataNo);
    q.open();
    if (!q.next()) return;
    const int kari = q.field(1).isNull() ? 0 : q.field(1).asInt();
    const int kasi = q.field(2).isNull() ? 0 : q.field(2).asInt();
    const QDate recDate = q.field(3).asDate();
    const int receiptNo = q.field(4).isNull() ? -1 : q.field(4).asInt();
    const int origin = q.field(5).isNull() ? 0 : q.field(5).asInt();
    const int style = q.field(6).isNull() ? 0 : q.field(6).asInt();
    const QDate getudo = q.field(7).isNull() ? QDate() : q.field(7).asDate();
    // The values are copied out and the query is closed before the screen changes, so nothing
    // below depends on the open result.
    q.close();
    if (origin < 1 || origin > 3) return;
    if (!CanLeaveFrame(FCurrentFrame)) return;
    const int screen = origin + 1;
    // The code to select depends on the origin: 1 takes kasi, 2 takes kari, and 3 takes kari if
    // that is an ssKouza code, otherwise kasi. With origin 3, kari 10 and kasi 20, the result is
    // 10 when GetSyuSiIdoAll(10) gives ssKouza, else 20.
    int code = origin == 1 ? kasi : kari;
    if (origin == 3) code = GetSyuSiIdoAll(kari) == ssKouza ? kari : kasi;
    if (MdiMode) {
        ChangeFrame(screen);
    } else {
        const int i = FPageControl->IndexOfKind(screen);
        if (i < 0) return;
        if (FPageControl->currentIndex() != i)
            FPageControl->setCurrentIndex(i);
        else
            ChangeFrame(screen);
    }
    if (auto* e = dynamic_cast<IEntryFrameInterface*>(FindFrame(screen)))
        e->JumpToData(DataNo, code, recDate, receiptNo, getudo, origin, style, true);
}

// Disconnecting first keeps a repeated switch-on from connecting pageChanged twice. ShowFrame and
// MakeTabs note FPageHandlers, switch off and then restore the noted value, so they do not turn
// the handlers on for a caller that had them off.
void TMainForm::attachPageHandlers(bool on)
{
    FPageHandlers = on;
    disconnect(FPageControl, &QTabWidget::currentChanged, this, nullptr);
    if (on) {
        FPageControl->OnChanging = [this](int index) { return pageChanging(index); };
        connect(FPageControl, &QTabWidget::currentChanged, this, &TMainForm::pageChanged);
    } else {
        FPageControl->OnChanging = nullptr;
    }
}

// Decides whether the tab may change; false keeps the current one. The index is the tab asked for,
// while currentIndex still names the one being left.
bool TMainForm::pageChanging(int index)
{
    const int kind = FPageControl->KindAt(index);
    // A screen that reports Painting may not be left, except towards fkDataKanri.
    if (kind != fkDataKanri && FCurrentFrame && FCurrentFrame->Painting()) return false;
    if (FPageControl->currentIndex() >= 0 && FDatMod.InterBase() && KindRefusedOnInterBase(kind)) {
        zk::showMessage(InterBaseRefusedMessage);
        return false;
    }
    if (!CanLeaveFrame(FCurrentFrame)) return false;
    // Reached only once the change is allowed: the tab being left gets its unselected picture
    // here, and pageChanged redraws the icons after the change.
    const int leaving = FPageControl->currentIndex();
    if (leaving >= 0 && FShowTabImage && FTabImagesSet)
        FPageControl->setTabIcon(leaving, tabIcon(TabImageAt(leaving, false, FTabImages)));
    return true;
}

// Qt sends -1 when no tab is left. Errors end here in a dialog, because an exception must not
// travel through Qt's signal code.
void TMainForm::pageChanged(int index)
{
    if (index < 0) return;
    updateTabImages();
    try {
        ChangeFrame(FPageControl->KindAt(index));
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
}

// Brings the tabs into line with the open book: surplus sheets go, missing ones are added empty
// and the order is corrected, while sheets that stay keep their screens. The handlers are off
// throughout, because adding, removing and moving tabs can change the current index.
void TMainForm::MakeTabs()
{
    const bool attached = FPageHandlers;
    attachPageHandlers(false);
    SetDataCaption(FDatMod.DataBaseConnected() ? FDatMod.CurrentDataName() : OfflineCaption);
    const bool kouza = CommonState().KouzaUse();
    if (!MdiMode) {
        const QList<int> wanted = ScreenTabKinds(kouza);
        // Sheets that the book does not have go, with any screen on them.
        for (int kind : {int(fkKouza), int(fkCredit)}) {
            if (wanted.contains(kind)) continue;
            const int i = FPageControl->IndexOfKind(kind);
            if (i < 0) continue;
            if (TCommonFrameForm* f = FindFrame(kind)) {
                f->hide();
                if (f == FCurrentFrame) FCurrentFrame = nullptr;
                FFrameList.removeAll(f);
                // The screen is taken off its sheet before the sheet is deleted, or it would be
                // destroyed as the sheet's child.
                LetGoFrame(f);
            }
            QWidget* sheet = FPageControl->widget(i);
            // removeTab only takes the page out of the control; the widget itself has to be
            // deleted separately.
            FPageControl->removeTab(i);
            sheet->deleteLater();
        }
        for (int kind : wanted) {
            if (FPageControl->IndexOfKind(kind) >= 0) continue;
            auto* sheet = new QWidget;
            sheet->setProperty("Tag", kind);
            auto* l = new QVBoxLayout(sheet);
            l->setContentsMargins(0, 0, 0, 0);
            FPageControl->addTab(sheet, FrameTitle(kind));
        }
        // Placing from the left means that each move shifts only tabs not placed yet. With tabs 1,
        // 3, 2 and the order 1, 2, 3 wanted, position 1 pulls tab 2 forward and the order is
        // right.
        for (int pos = 0; pos < wanted.size(); ++pos) SetTabIndex(wanted[pos], pos);
        updateTabImages();
    }
    updateActionStates();
    PlaceTopMenuPanel();
    attachPageHandlers(attached);
}

// When pictures are off or no pace has been set yet, the icons are cleared and not left as they
// were.
void TMainForm::updateTabImages()
{
    for (int i = 0; i < FPageControl->count(); ++i) {
        if (!FShowTabImage || !FTabImagesSet) {
            FPageControl->setTabIcon(i, QIcon());
            continue;
        }
        FPageControl->setTabIcon(i, tabIcon(TabImageAt(i, i == FPageControl->currentIndex(), FTabImages)));
    }
}

QIcon TMainForm::tabIcon(int image) const { return TabPictureIcon(FSeason, image); }

void TMainForm::SetSeasonImages(const QDate& Date)
{
    if (!FShowTabImage) return;
    FSeason = SeasonOf(Date);
    updateTabImages();
}

void TMainForm::SetPaceTabImages(double Percent)
{
    if (!FShowTabImage) return;
    FTabImages = PaceTabImages(Percent, FPaceImages);
    FTabImagesSet = true;
    updateTabImages();
}

// Puts the picture list back to 0 to 4 in order before choosing again for 0 percent, so nothing of
// an earlier pace remains.
void TMainForm::ResetPaceTabImages()
{
    FPaceImages = {0, 1, 2, 3, 4};
    SetPaceTabImages(0);
}

// ---------------------------------------------------------------------------
// Start

void TMainForm::showEvent(QShowEvent* e)
{
    TCommonForm::showEvent(e);
    if (FFirstShown) return;
    FFirstShown = true;
    // Queued so that the window finishes showing before the book is opened. FFirstShown keeps a
    // later show from starting the program again.
    QMetaObject::invokeMethod(this, &TMainForm::firstShow, Qt::QueuedConnection);
}

// Opens the book and picks the way on. Without a path on the command line, OpenKakeibo runs even
// with an empty cs; with a path it runs only for the Firebird form and a connect string that could
// be made. Whatever does not end with an open, uncancelled book goes to RescueMode.
void TMainForm::firstShow()
{
    SetBarManagerFont(this, AppliFont());
    bool opened = false;
    QString cs;
    try {
        cs = GetCommandLineConnectString(FArguments);
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    }
    const QString ibPath = CommandLineInterBasePath(FArguments);
    const TBookFileForm form = ibPath.isEmpty() ? TBookFileForm::Firebird : BookFileFormOf(ibPath);
    if (!ibPath.isEmpty() && form != TBookFileForm::Firebird) {
        // Refused before the engine sees it: a file of the smartphone
        // edition's own engine is not ours to open, let alone to change.
        zk::showError(BookFileFormMessage(form, ibPath));
    } else if (ibPath.isEmpty() || !cs.isEmpty()) {
        FDatMod.OpenKakeibo(cs);
        opened = true;
    }
    // The program may have been told to end while the book was opening; no screen is made then.
    if (QCoreApplication::closingDown()) return;
    attachPageHandlers(false);
    if (MdiMode) {
        FPageControl->hide();
        FPnlTopMenu->hide();
        menuBar()->show();
    } else {
        menuBar()->hide();
        FPageControl->show();
    }
    if (opened && FDatMod.DataBaseConnected() && !FDatMod.SelectDataCanceled()) {
        try {
            startUp();
        } catch (const std::exception& e) {
            RescueMode(&e);
        } catch (...) {
            const zk::Exception unknown(QStringLiteral("起動中に不明なエラーが発生しました。"));
            RescueMode(&unknown);
        }
    } else {
        RescueMode(nullptr);
    }
}

// Needs an open book. The calculator and the assistant are made only when absent and when their
// service is there, and before the first screen, so that a screen calling ShowSelecter already
// finds the assistant.
void TMainForm::startUp()
{
    if (!FCalculator && FServices.CreateCalculator) FCalculator = FServices.CreateCalculator(this);
    TDatModServices::ask(FServices.RunAutoRegister, "automatic posting", false, static_cast<QWidget*>(this));
    if (!FSelecter && FServices.CreateFormSelecter) FSelecter = FServices.CreateFormSelecter(this);
    restorePlacement();
    if (MdiMode) {
        ChangeFrame(fkDeru);
    } else {
        // The handlers are off here, so this only turns to the tab; the screen itself is made by
        // ChangeFrame below.
        const int i = FPageControl->IndexOfKind(fkDeru);
        if (i >= 0) FPageControl->setCurrentIndex(i);
        FPageControl->OnChanging = [this](int index) { return pageChanging(index); };
        // The change handler's work, but an error here must reach the
        // rescue mode instead of a message box.
        updateTabImages();
        ChangeFrame(FPageControl->KindAt(FPageControl->currentIndex()));
        attachPageHandlers(true);
    }
    FStarting = false;
    CalcStatusTotal();
    CheckNewVersion();
}

// The way on when the book cannot be used: closes the connection, drops the fkDeru screen and
// leaves either the management screen or a plain message page. E is null when there is no error to
// show, for example after a cancelled choice of book.
void TMainForm::RescueMode(const std::exception* E)
{
    FRescue = true;
    if (FDatMod.DataBaseConnected()) FDatMod.MainConnectionClose();
    if (TCommonFrameForm* deru = FindFrame(fkDeru)) {
        deru->hide();
        if (deru == FCurrentFrame) FCurrentFrame = nullptr;
        FFrameList.removeAll(deru);
        LetGoFrame(deru);
    }
    SetDataCaption(RescueCaption);
    attachPageHandlers(false);
    // GetFrameClass would also hand out the not-built page, so the registration itself is asked
    // for.
    if (FrameClassRegistered(fkDataKanri)) {
        // The management screen in its rescue state fills the window.
        auto* central = centralWidget();
        TCommonFrameForm* kanri = FindFrame(fkDataKanri);
        if (!kanri) {
            kanri = CreateFrame(fkDataKanri);
            if (kanri) kanri->FirstShowInit();
        }
        if (kanri) {
            FCurrentFrame = kanri;
            if (!MdiMode) {
                // The tab control is hidden below, so the screen moves from its sheet into the
                // window's own layout to stay visible.
                kanri->setParent(central);
                central->layout()->addWidget(kanri);
            } else if (QMdiSubWindow* sub = subWindowOf(kanri)) {
                sub->showMaximized();
            }
            kanri->show();
            if (auto* r = dynamic_cast<IRescueModeInterface*>(kanri)) r->ShowRescueMode();
        }
    } else {
        showRescuePage();
        FMdiArea->hide();
    }
    FPageControl->hide();
    statusBar()->hide();
    menuBar()->hide();
    updateActionStates();
    if (E) {
        // Gives the rescue page a chance to be drawn before the error dialog opens over it.
        QCoreApplication::processEvents();
        ShowExceptionDlg(*E);
    }
}

void TMainForm::showRescuePage()
{
    // A second rescue finds the page already in the layout, so it is not added twice.
    if (FRescuePage) return;
    FRescuePage = new QWidget(centralWidget());
    FRescuePage->setObjectName(QStringLiteral("RescuePage"));
    auto* l = new QVBoxLayout(FRescuePage);
    auto* label = new QLabel(RescueMessage, FRescuePage);
    label->setObjectName(QStringLiteral("LbRescue"));
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSize(f.pointSize() + 3);
    label->setFont(f);
    auto* close = new QPushButton(QStringLiteral("閉じる"), FRescuePage);
    close->setObjectName(QStringLiteral("BtnRescueClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    l->addStretch();
    l->addWidget(label);
    l->addSpacing(12);
    l->addWidget(close, 0, Qt::AlignHCenter);
    l->addStretch();
    centralWidget()->layout()->addWidget(FRescuePage);
    FRescuePage->show();
}

void TMainForm::CheckNewVersion()
{
    // The answer may come after the window is gone, hence the guarded pointer. The callback only
    // raises a flag, which IdleWork hands to RunIdleWork on a later tick.
    QPointer<TMainForm> self(this);
    TDatModServices::call(FServices.CheckNewVersion, "update check", [self] {
        if (self && !QCoreApplication::closingDown()) self->FNewVersionFound = true;
    });
}

// ---------------------------------------------------------------------------
// Idle work

void TMainForm::IdleWork()
{
    // A dialog opened during the idle work runs an event loop in which the timer fires again; this
    // flag turns those calls away. It is reset by a destructor, so an exception cannot leave it
    // set.
    static bool running = false;
    if (running || FClosed || QCoreApplication::closingDown()) return;
    running = true;
    struct Done {
        ~Done() { running = false; }
    } done;
    try {
        // The addresses of the flags are passed and not their values, so a flag raised while the
        // work is running can still be seen.
        const TIdleFlags flags{&FNeedRealign,       &RefreshImmediateFlag,   &EventWaitingFlag, &RefreshScreensFlag,
                               &ReserveListChangedFlag, &StatusTotalFlag, &FNewVersionFound};
        RunIdleWork(*this, flags);
        updateActionStates();
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
}

bool TMainForm::InMdiMode() const
{
    return ::MdiMode;
}

void TMainForm::Realign()
{
    if (centralWidget()) centralWidget()->updateGeometry();
    FMdiArea->update();
}

bool TMainForm::CategorySettingsActive() const
{
    return FServices.IsHimokuSettingsWindow && FServices.IsHimokuSettingsWindow(QApplication::activeWindow());
}

bool TMainForm::CurrentFrameModified()
{
    // The cast of a null current screen gives null, so having no screen counts as unmodified.
    auto* s = dynamic_cast<IFrameSaveDBInterface*>(FCurrentFrame);
    return s && s->IsModified();
}

void TMainForm::CancelCurrentEdits(const QString& Notice)
{
    zk::showMessage(Notice, zk::MsgType::Information);
    if (auto* s = dynamic_cast<IFrameSaveDBInterface*>(FCurrentFrame)) s->CancelUpdates();
}

void TMainForm::LoadSetting()
{
    TWaitCursor wait;
    FDatMod.LoadSetting(false);
}

bool TMainForm::ReserveFrameExists() const
{
    return FindFrame(fkReserve) != nullptr;
}

bool TMainForm::ReserveFrameCurrent() const
{
    // The first test matters: with no current screen and no reserve screen, both sides of the
    // comparison would be null and count as equal.
    return FCurrentFrame && FCurrentFrame == FindFrame(fkReserve);
}

void TMainForm::ShowNewVersion()
{
    TDatModServices::call(FServices.ShowNewVersion, "new version window", static_cast<QWidget*>(this));
}

// ---------------------------------------------------------------------------
// Shut-down

void TMainForm::closeEvent(QCloseEvent* e)
{
    // ForceClose has already done the closing steps when it calls close, so they must not run a
    // second time.
    if (FClosed) {
        e->accept();
        return;
    }
    if (!closeQuery()) {
        e->ignore();
        return;
    }
    closeSteps(true);
    e->accept();
}

// Returns false only when the user declines to force the end; a refusal by the screen or the memo
// leads to that question. By the time it returns true the log-out has been attempted, so the
// caller has to go on to closeSteps.
bool TMainForm::closeQuery()
{
    bool canClose = true;
    try {
        if (FCurrentFrame) canClose = FCurrentFrame->CanLeave();
        // The memo is saved even when the screen has refused, and its success does not undo that
        // refusal.
        if (FMemo && FServices.SaveMemo) {
            const bool memoOk = FServices.SaveMemo(FMemo);
            if (canClose) canClose = memoOk;
        }
    } catch (...) {
        // The window can always be closed.
    }
    try {
        if (!canClose) {
            // Nobody there to decide (a signal, the session's end): the end
            // goes ahead and the edits that could not be saved go, as the
            // log says (the refusals were written to it).
            if (zk::endingUnattended())
                qWarning().noquote() << QStringLiteral("保存できなかった編集を取り消して終了します。");
            else if (zk::prompt().ask(QStringLiteral("終了を強行しますか？"), zk::MsgType::Information,
                                      {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::No) != zk::MsgButton::Yes)
                return false;
            CommonState().SetFouceClose(true);
        }
        logOutForClose();
    } catch (...) {
    }
    return true;
}

void TMainForm::logOutForClose()
{
    try {
        if (!::MdiMode) {
            FPageControl->hide();
            FPnlTopMenu->hide();
        }
        statusBar()->hide();
        menuBar()->hide();
        FHintTimer->stop();
        // Noted before the log-out, because closeSteps decides about the backup when the
        // connection may already be closed.
        FWasConnectedAtClose = FDatMod.DataBaseConnected();
        if (FWasConnectedAtClose) FDatMod.LogOut(false, true);
    } catch (...) {
    }
}

// FClosed goes up first so that neither the idle work nor a repeated close starts while the backup
// runs. A standard exception from the backup is shown but does not stop the close, and neither
// does a registry error while saving the placement.
void TMainForm::closeSteps(bool AutoBackUp)
{
    FClosed = true;
    if (FIdleTimer) FIdleTimer->stop();
    try {
        if (AutoBackUp && FWasConnectedAtClose) FDatMod.DoAutoBackUp(true);
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    try {
        SaveFormPos(RegKeys::MainForm);
    } catch (const ERegistryException&) {
        // The place is not remembered; the next start uses the default.
    }
    if (FCalculator) delete FCalculator.data();
}

// Ends without asking. A second call returns at once, and because closeSteps sets FClosed, the
// final close is simply accepted by closeEvent. The window's placement is still saved.
void TMainForm::ForceClose()
{
    if (FClosed) return;
    CommonState().SetFouceClose(true);
    // What the user has not saved is never committed: the open transaction
    // goes before any screen or window closes. A book whose attachment is
    // already gone fails here silently; the rest of the close still runs.
    try {
        if (FDatMod.InTransaction()) FDatMod.RollBack();
    } catch (...) {
    }
    logOutForClose();
    // No automatic backup: nobody is there to wait for it or to read its errors.
    closeSteps(false);
    close();
}

void TMainForm::resizeEvent(QResizeEvent* e)
{
    TCommonForm::resizeEvent(e);
    if (!FFirstShown || QCoreApplication::closingDown()) return;
    // In MDI mode a resize only raises a flag for the idle work; tab mode places the menu panel at
    // once. Sizes set before the first show are passed over.
    if (::MdiMode)
        FNeedRealign = true;
    else
        PlaceTopMenuPanel();
}

// ---------------------------------------------------------------------------
// IFrameEnvironment

bool TMainForm::DataModuleConnected() const
{
    return !QCoreApplication::closingDown() && FDatMod.DataBaseConnected();
}

QDateTime TMainForm::LastUpdateTime() const
{
    return FDatMod.LastUpdateTime();
}

bool TMainForm::CheckDataBaseOpened()
{
    return FDatMod.CheckDataBaseOpened();
}

void TMainForm::RebuildCategoryLists()
{
    FDatMod.HimokuListSet();
}

void TMainForm::BringCurrentFrameToFront()
{
    if (!FCurrentFrame) return;
    // A screen on a tab sheet has no sub-window, so there only the focus moves.
    if (QMdiSubWindow* sub = subWindowOf(FCurrentFrame)) FMdiArea->setActiveSubWindow(sub);
    if (FCurrentFrame->isEnabled() && FCurrentFrame->isVisible()) FCurrentFrame->setFocus();
}

void TMainForm::ReleaseCalculatorTarget()
{
    if (FCalculator && FServices.ReleaseCalculatorTarget) FServices.ReleaseCalculatorTarget(FCalculator);
}

void TMainForm::ShowSelecter(bool Force)
{
    if (FSelecter && FServices.ShowSelecter) FServices.ShowSelecter(FSelecter, Force);
}

void TMainForm::HideSelecter()
{
    if (FSelecter && FServices.HideSelecter) FServices.HideSelecter(FSelecter);
}

QRect TMainForm::AdjustSelecterRect(const QRect& Rect)
{
    // Without an assistant or its service the rectangle comes back unchanged, so callers need no
    // test of their own.
    if (FSelecter && FServices.AdjustSelecterRect) return FServices.AdjustSelecterRect(FSelecter, Rect);
    return Rect;
}

void TMainForm::OpenAccountSettingsWindow()
{
    // Unlike the assistant calls above, which quietly do nothing, a service that is not set is an
    // error here; otherwise the request would pass without any sign.
    if (!FServices.OpenHimokuSettings) throw zk::EMissingSeam(QStringLiteral("OpenHimokuSettings"));
    FServices.OpenHimokuSettings(this, ssKouza);
}

// ---------------------------------------------------------------------------
// MDI view style

void TMainForm::setMdiStyle(bool mdi)
{
    FMdiArea->setVisible(mdi);
    FPageControl->setVisible(!mdi);
    menuBar()->setVisible(mdi);
}

// Null for a screen that sits on a tab sheet, which callers use to skip the MDI steps.
QMdiSubWindow* TMainForm::subWindowOf(TCommonFrameForm* frame) const
{
    if (!frame) return nullptr;
    for (QMdiSubWindow* sub : FMdiArea->subWindowList())
        if (sub->widget() == frame) return sub;
    return nullptr;
}

void TMainForm::mdiActivated(QMdiSubWindow* w)
{
    // Qt sends null when no sub-window is active any more; the current screen then stays as it is.
    if (!w || !::MdiMode) return;
    auto* frame = qobject_cast<TCommonFrameForm*>(w->widget());
    // ShowFrame sets FCurrentFrame before it activates the sub-window, so that activation stops
    // here without asking to leave. So does the return to a screen that refused to be left.
    if (!frame || frame == FCurrentFrame) return;
    if (CanLeaveFrame(FCurrentFrame)) {
        FCurrentFrame = frame;
        frame->RefreshIfStale();
        CalcStatusTotal();
    } else {
        // The screen that refused to be left comes back to the front.
        QMetaObject::invokeMethod(this, &TMainForm::BringCurrentFrameToFront, Qt::QueuedConnection);
    }
}

// ---------------------------------------------------------------------------
// Routines of the common module that go through the main window

void ShowHinmeiHint(QWidget* Control, int X, int Y, const QString& Text)
{
    // Without a main window the hint is dropped silently.
    if (TMainForm* m = TMainForm::Instance()) m->ShowHinmeiLabel(Control, X, Y, Text);
}

void JumpToMeisai(int DataNo)
{
    if (TMainForm* m = TMainForm::Instance()) m->JumpToDataNo(DataNo);
}
