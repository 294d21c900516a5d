/*
 * Builds the management screen: a tool bar and four groups of buttons, each control known by a
 * name. A click goes to Execute, which looks the name up in a handler table; the handlers call
 * replaceable dialog functions, services of the main window or the data module. DoCreateForm must
 * have built the controls before the rescue mode or the first-show steps use them. A timer keeps
 * the enabled states in step with the database connection and the rescue flag. Actions that
 * disconnect the book also arrange how it is connected again.
 */
#include "FrameDataKanri.h"

#include "BookCheckRun.h"

#include "AppRegistry.h"
#include "BarHelpRoutines.h"
#include "BookSelectServices.h"
#include "ComMod.h"
#include "CommonState.h"
#include "DatMod.h"
#include "Exceptions.h"
#include "FormAppInfo.h"
#include "FormBackUp.h"
#include "FormDecimals.h"
#include "FormDispInputSettei.h"
#include "FormDisplayOption.h"
#include "FormLockDate.h"
#include "FormNewVersion.h"
#include "FormOtherOption.h"
#include "FormSimeTukiSet.h"
#include "FormTaxSet.h"
#include "FrameRegistry.h"
#include "KanriRules.h"
#include "MainForm.h"
#include "MainFormServices.h"
#include "NewBookServices.h"
#include "Prompt.h"

#include <QAction>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kKouzaOff = QStringLiteral("口座管理を 『行わない』 モードに変更します。\rよろしいですか？");
const QString kKouzaOn = QStringLiteral("口座管理を 『行う』 モードに変更します。\rよろしいですか？");
const QString kAimai = QStringLiteral("あいまい検索辞書を再構成します。\r\nよろしいですか？");
const QString kOperationWarning = QStringLiteral(
    "大量のデータを一括して、修正することができます。\r家計簿を壊してしまう恐れがありますから、\r"
    "必ずバックアップをとってから実行してください。");
constexpr quint32 kLightTopColor = 13163487;

// The name is the key for everything about a button: its handler, its help topic and its enabling
// rule. A new entry needs the same spelling in each of those tables. The captions are UTF-8 and
// the names plain Latin-1, so build() converts them differently.
struct TButtonDef {
    const char* name;
    const char* caption;
};

// The four groups, three buttons a row.
const QList<QPair<QString, QList<TButtonDef>>>& groups()
{
    static const QList<QPair<QString, QList<TButtonDef>>> g = {
        {QStringLiteral("１．今開いている家計簿について"),
         {{"FrHimoku", "費目・口座の設定"},
          {"FrPassWord", "パスワードの設定・変更する"},
          {"FrBtnLockDate", "過去のデータを編集ロック"},
          {"FrTax", "消費税率設定"},
          {"FrNendo", "年度の締め月の設定"},
          {"FrBtnAimai", "あいまい辞書　再構成"},
          {"FrCalender", "カレンダー設定"},
          {"FrKouzaUse", "口座管理　有り／無し"},
          {"FrBtnOperation", "データを一括修正"},
          {"FrBtnDecimals", "小数点以下の桁数（外貨）"},
          {"FrBtnImExport", "インポート／エクスポート"},
          {"FrBtnBackUp", "バックアップ（引越）"},
          {"FrBtnCheckBook", "家計簿の検査・修復"}}},
        {QStringLiteral("２．別の家計簿作成"),
         {{"FrBtnCreateNew", "新規作成"},
          {"FrBtnOldImport", "Ver1,2,3 のデータを読み込む"},
          {"FrBtnRestore", "バックアップから復元（引越）"}}},
        {QStringLiteral("３．複数の家計簿を使い分ける"),
         {{"FrBtnOtherOpen", "他の家計簿を開く"}, {"FrBtnEditDataList", "家計簿のリストを編集"}}},
        {QStringLiteral("４．共通設定"),
         {{"FrDispInput", "入力操作設定"}, {"FrBtnDisp", "表示設定"}, {"FrBtnOther", "その他の設定"}}}};
    return g;
}

const QList<QPair<const char*, int>>& helpTopics()
{
    // Pairs control names with help topics. A name without a button is skipped in FirstShowInit,
    // and a button missing here simply gets no topic from this table.
    static const QList<QPair<const char*, int>> t = {
        {"FrBtnLogIn", 10094},     {"FrBtnLogOut", 10094},   {"FrHimoku", 10043},       {"FrCalender", 10041},
        {"FrPassWord", 10039},     {"FrNendo", 10042},       {"FrBtnOperation", 10110}, {"FrBtnImExport", 10106},
        {"FrDispInput", 10038},    {"FrBtnBackUp", 10102},   {"FrBtnRestore", 10104},   {"FrBtnOtherOpen", 10034},
        {"FrBtnEditDataList", 10036}, {"FrBtnCreateNew", 10032}, {"FrBtnOldImport", 10031}, {"FrBtnOther", 10119}};
    return t;
}

// A window of the common base shown until it closes; its "ModalResult"
// property tells OK.
bool runUntilClosed(TFormDisplayOption& form)
{
    // The local loop makes a non-modal window behave like a call that returns a result: events
    // keep running while the caller waits here.
    QEventLoop loop;
    QObject::connect(&form, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The form must outlive its closing, because its result property is read below and the caller
    // then reads the chosen font from it. The caller deletes it.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    QTimer poll;
    // Closing only hides the form now, so its visibility is polled every 50 ms to end the loop.
    // The destroyed signal above covers the case where the form is deleted while waiting.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!form.isVisible()) loop.quit();
    });
    form.show();
    poll.start(50);
    loop.exec();
    // A property that was never set converts to 0, so closing the window without a result counts
    // as cancel.
    return form.property("ModalResult").toInt() == 1;
}

}  // namespace

// One shared set of services, filled from elsewhere. A member may be empty, so callers test it
// before use, as RunDataOperation does.
TKanriServices& KanriServices()
{
    static TKanriServices s;
    return s;
}

// Only the dialog functions are set here; the widgets come later in DoCreateForm. This lets a
// caller replace entries of FDialogs before anything is shown.
TFrameDataKanri::TFrameDataKanri(TDatMod& dm, TMainFormServices* mainServices, QWidget* owner, bool mdiChild)
    : TCommonFrameForm(owner, mdiChild), FDatMod(dm), FMainServices(mainServices)
{
    setObjectName(QStringLiteral("FrameDataKanri"));
    installDefaultDialogs();
}

TFrameDataKanri::~TFrameDataKanri() = default;

// The base class goes first, then the controls are built on top of what it prepared.
void TFrameDataKanri::DoCreateForm()
{
    TCommonFrameForm::DoCreateForm();
    build();
}

// Places the button by its running index, three to a row: index 4 gives row 1, column 1. It also
// registers the button under its name, which is how the rest of the class finds it again.
QPushButton* TFrameDataKanri::addButton(QGridLayout* grid, int index, const QString& name, const QString& caption)
{
    // No parent is given here; Qt assigns one once the grid belongs to a widget's layout.
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setMinimumSize(200, 40);
    grid->addWidget(b, index / 3, index % 3);
    FButtons.insert(name, b);
    // The name is captured by value because the argument may be a temporary that is gone when the
    // click comes.
    connect(b, &QPushButton::clicked, this, [this, name] { Execute(name); });
    return b;
}

void TFrameDataKanri::build()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);

    FPnlTop = new QWidget(central);
    FPnlTop->setObjectName(QStringLiteral("PnlTop"));
    FPnlTop->setAutoFillBackground(true);
    auto* topLayout = new QHBoxLayout(FPnlTop);
    FToolBar = new QToolBar(QStringLiteral("ToolBar1"), FPnlTop);
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const QList<QPair<QString, QString>> actions = {{QStringLiteral("BtnHomePage"), QStringLiteral("ずみか君のホームページへ")},
                                                    {QStringLiteral("ActInfo"), QStringLiteral("情報")},
                                                    {QStringLiteral("ActHelp"), QStringLiteral("取説")},
                                                    {QStringLiteral("ActDataSync"), QStringLiteral("スマホ同期")}};
    for (const auto& [name, caption] : actions) {
        QAction* a = FToolBar->addAction(caption);
        a->setObjectName(name);
        FActions.insert(name, a);
        // The init capture copies the loop's structured binding, which C++17 does not allow to be
        // captured directly.
        connect(a, &QAction::triggered, this, [this, name = name] { Execute(name); });
    }
    topLayout->addWidget(FToolBar);
    topLayout->addStretch();
    layout->addWidget(FPnlTop);

    FScrollBox = new QScrollArea(central);
    FScrollBox->setObjectName(QStringLiteral("cxScrollBox1"));
    // The holder grows with the box, which gives the stretches around the panel room to centre it;
    // below the panel's minimum size the scroll bars appear.
    FScrollBox->setWidgetResizable(true);
    FScrollBox->setFrameShape(QFrame::NoFrame);
    // The panel stays in the middle of the box; the box scrolls when smaller.
    auto* holder = new QWidget;
    auto* hv = new QVBoxLayout(holder);
    auto* hh = new QHBoxLayout;
    FPnlMain = new QWidget(holder);
    FPnlMain->setObjectName(QStringLiteral("PnlMain"));
    hh->addStretch();
    hh->addWidget(FPnlMain);
    hh->addStretch();
    hv->addStretch();
    hv->addLayout(hh);
    hv->addStretch();
    FScrollBox->setWidget(holder);
    layout->addWidget(FScrollBox, 1);

    auto* main = new QVBoxLayout(FPnlMain);
    auto* topRow = new QGridLayout;
    addButton(topRow, 0, QStringLiteral("FrBtnLogIn"), QStringLiteral("ログイン"));
    addButton(topRow, 1, QStringLiteral("FrBtnLogOut"), QStringLiteral("ログアウト"));
    // Hidden in normal use. ShowRescueMode shows it and hides the login button.
    addButton(topRow, 2, QStringLiteral("FrBtnClose"), QStringLiteral("終了"))->hide();
    main->addLayout(topRow);
    FLbRescure = new QLabel(QStringLiteral("正常に起動できませんでした。緊急モードです。"), FPnlMain);
    FLbRescure->setObjectName(QStringLiteral("LbRescure"));
    FLbRescure->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    FLbRescure->hide();
    main->addWidget(FLbRescure);
    for (const auto& [caption, buttons] : groups()) {
        auto* box = new QGroupBox(caption, FPnlMain);
        auto* grid = new QGridLayout(box);
        int i = 0;
        for (const TButtonDef& b : buttons)
            addButton(grid, i++, QString::fromLatin1(b.name), QString::fromUtf8(b.caption));
        main->addWidget(box);
    }

    // What each control does.
    auto guarded = [this](std::function<void()> f) {
        // These test the connection again: a click may arrive before the idle rules ran.
        return [this, f = std::move(f)] {
            if (connected()) f();
        };
    };
    // Maps each control name to its action. Entries wrapped in guarded do nothing without a
    // connection; the others either work without one or leave that question to the function they
    // call. The handlers capture this, so they are valid only as long as the frame.
    FHandlers = {
        {QStringLiteral("FrBtnLogIn"), [this] { FDatMod.LogIn(false); }},
        {QStringLiteral("FrBtnLogOut"), [this] { FDatMod.LogOut(true, false); }},
        {QStringLiteral("FrBtnClose"), [] { EndAccountBook(); }},
        {QStringLiteral("FrHimoku"), guarded([this] {
             // missingSeam throws, so the call below is never reached with an empty function.
             if (!FMainServices || !FMainServices->OpenHimokuSettings) missingSeam("OpenHimokuSettings");
             FMainServices->OpenHimokuSettings(this, ssDeru);
         })},
        {QStringLiteral("FrPassWord"), guarded([this] { FDialogs.Password(this); })},
        {QStringLiteral("FrBtnLockDate"), guarded([this] { FDialogs.LockDate(this); })},
        {QStringLiteral("FrTax"), [this] { FDialogs.TaxSet(this); }},
        {QStringLiteral("FrNendo"), guarded([this] { FDialogs.SimeTukiSet(this); })},
        {QStringLiteral("FrBtnAimai"), [this] {
             if (zk::confirmOkCancel(kAimai)) FDatMod.RemakeAimai();
         }},
        {QStringLiteral("FrCalender"), guarded([this] {
             if (!FDatMod.Services().ShowCalendarSettings) missingSeam("ShowCalendarSettings");
             // The current year is passed for all three arguments and is taken at the click, so a
             // program left running over New Year uses the new one.
             const int year = QDate::currentDate().year();
             FDatMod.Services().ShowCalendarSettings(year, year, year);
         })},
        {QStringLiteral("FrKouzaUse"), [this] { ToggleKouzaUse(); }},
        {QStringLiteral("FrBtnOperation"), [this] { RunDataOperation(); }},
        {QStringLiteral("FrBtnDecimals"), [this] { FDialogs.Decimals(this); }},
        {QStringLiteral("FrBtnImExport"), [this] { RunImExport(); }},
        {QStringLiteral("FrBtnBackUp"), guarded([this] { FDialogs.BackUp(this); })},
        // The rescue screen's way out of a book that cannot be opened.
        {QStringLiteral("FrBtnCheckBook"), [this] {
             // The rescue flag is accepted as well as a connection, since in rescue mode there may
             // be no connection to test.
             if (connected() || FRescue) RunBookCheck(FDatMod);
         }},
        {QStringLiteral("FrBtnCreateNew"), [this] { RunNewBook(); }},
        {QStringLiteral("FrBtnOldImport"), [this] { RunOldImport(); }},
        {QStringLiteral("FrBtnRestore"), [this] { FDialogs.Restore(this); }},
        {QStringLiteral("FrBtnOtherOpen"), [this] { FDialogs.OpenOther(this); }},
        {QStringLiteral("FrBtnEditDataList"), [this] { FDialogs.EditList(this); }},
        {QStringLiteral("FrDispInput"), [this] { FDialogs.DispInput(this); }},
        {QStringLiteral("FrBtnDisp"), [this] { RunDisplayOption(); }},
        {QStringLiteral("FrBtnOther"), [this] { FDialogs.OtherOption(this); }},
        {QStringLiteral("BtnHomePage"), [this] { FDialogs.HomePage(this); }},
        {QStringLiteral("ActInfo"), [this] { FDialogs.About(this); }},
        {QStringLiteral("ActHelp"), [this] { FDialogs.Help(this); }},
        {QStringLiteral("ActDataSync"), [this] { FDialogs.Companion(TCompanion::DataSync); }},
    };

    // Shown after the first display, when the idle rules have run once.
    FPnlTop->hide();
    FScrollBox->hide();
    // The connection is polled five times a second, so a login or logout made anywhere in the
    // program reaches the buttons without a signal. The timer is a child of the frame and ends
    // with it.
    FIdleTimer = new QTimer(this);
    FIdleTimer->setInterval(200);
    connect(FIdleTimer, &QTimer::timeout, this, &TFrameDataKanri::UpdateEnabling);
    FIdleTimer->start();
    setFont(AppliFont());
}

// Fills FDialogs with the real windows, each behind a function that can be replaced one by one.
// The functions hold a reference to the data module rather than to this frame, so the data module
// must outlive them.
void TFrameDataKanri::installDefaultDialogs()
{
    TDatMod& dm = FDatMod;
    FDialogs.LockDate = [&dm](QWidget* owner) { ShowLockDateDialog(dm, owner); };
    FDialogs.Decimals = [&dm](QWidget* owner) {
        TFormDecimals form(dm, owner);
        form.exec();
    };
    FDialogs.TaxSet = [&dm](QWidget* owner) {
        TFormTaxSet form(dm, owner);
        form.SetHimokuCODE(2);
        form.exec();
    };
    FDialogs.SimeTukiSet = [&dm](QWidget* owner) {
        TFormSimeTukiSet form(dm, owner);
        form.exec();
    };
    FDialogs.BackUp = [&dm](QWidget* owner) { ShowBackUpDialog(dm, owner); };
    FDialogs.Restore = [&dm](QWidget*) {
        TFormBackUp form(dm, false, nullptr);
        form.exec();
    };
    FDialogs.DispInput = [&dm](QWidget* owner) {
        TFormDispInputSettei form(dm, AppSettings(), TDispInputOpener::Other, owner);
        form.exec();
    };
    FDialogs.OtherOption = [](QWidget* owner) { ShowOtherOption(owner); };
    FDialogs.About = [](QWidget*) { ShowAppInfo(); };
    FDialogs.Help = [](QWidget*) { ShowHelpContents(); };
    FDialogs.HomePage = [](QWidget*) {
        // An empty or non-web address is ignored silently. A valid one takes the same route as the
        // links of the new version window, including a replaced opener.
        const QUrl url(HomePageUrl());
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) OpenExternalLink(url);
    };
    FDialogs.Password = [&dm](QWidget*) { SetBookPassword(dm); };
    FDialogs.NewBook = [&dm](QWidget* owner) { return RunNewBookDialog(dm, owner); };
    FDialogs.OpenOther = [&dm](QWidget* owner) { return OpenOtherBook(dm, owner); };
    FDialogs.EditList = [&dm](QWidget* owner) { return EditBookList(dm, owner); };
    FDialogs.DisplayOption = [](QWidget* owner) -> std::optional<TDisplayOptionResult> {
        // The unique_ptr is the form's only owner, which is why runUntilClosed turns off
        // delete-on-close. The font and the reset flag are copied into the result before the form
        // is destroyed.
        std::unique_ptr<TFormDisplayOption> form(MakeCommonForm<TFormDisplayOption>(owner));
        form->setWindowFlag(Qt::Dialog);
        if (!runUntilClosed(*form)) return std::nullopt;
        return TDisplayOptionResult{form->AppliFontChoice(), form->ResetRequested()};
    };
    FDialogs.Companion = [](TCompanion kind) { return ExecCompanion(kind); };
}

bool TFrameDataKanri::connected() const { return FDatMod.DataBaseConnected(); }

// Never returns. Callers rely on this and use the service straight after the test.
void TFrameDataKanri::missingSeam(const char* seam) const
{
    throw zk::EMissingSeam(QString::fromLatin1(seam));
}

void TFrameDataKanri::Reload() { setFont(AppliFont()); }

// Needs the buttons and actions from build(), as it attaches help topics to them by name.
void TFrameDataKanri::FirstShowInit()
{
    for (const auto& [name, topic] : helpTopics())
        if (QPushButton* b = FButtons.value(QString::fromLatin1(name))) SetControlHelpContext(b, topic);
    if (QAction* sync = FActions.value(QStringLiteral("ActDataSync"))) {
        // An action is not a widget, so the topic goes to the button the tool bar made for it.
        if (QWidget* w = FToolBar->widgetForAction(sync)) SetControlHelpContext(w, 10002);
    }
}

// The states are set before the panels appear, so the user does not see buttons enabled that the
// rules forbid.
void TFrameDataKanri::AfterFirstShow()
{
    UpdateEnabling();
    FPnlTop->show();
    FScrollBox->show();
}

void TFrameDataKanri::SkinChanged(const TSkinInfo& skin)
{
    TCommonFrameForm::SkinChanged(skin);
    // A skin change can arrive before build() has made the panel; there is nothing to colour then.
    if (!FPnlTop) return;
    // The fixed colour is used for the light skin and for skins without a painter; otherwise the
    // skin's own content colour is taken.
    const quint32 c = (LightSkin || !skin.HasPainter) ? kLightTopColor : skin.ContentColor;
    QPalette p = FPnlTop->palette();
    // The colour value keeps red in the lowest byte, the reverse of Qt's usual order, so it is
    // taken apart by hand. For kLightTopColor this gives red 223, green 219 and blue 200.
    p.setColor(QPalette::Window, QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    FPnlTop->setPalette(p);
}

// Call it only after build(), because the buttons are fetched by name and used without a null
// test. The flag is set first so that UpdateEnabling at the end already applies the rescue rules.
// Nothing in this class resets it.
void TFrameDataKanri::ShowRescueMode()
{
    FRescue = true;
    FLbRescure->show();
    FButtons.value(QStringLiteral("FrBtnClose"))->show();
    FButtons.value(QStringLiteral("FrBtnLogIn"))->hide();
    FPnlMain->show();
    UpdateEnabling();
}

// Asks KanriControlEnabled for every button and action with one reading of the connection, so all
// controls are judged by the same state. It runs from the timer and also directly where the change
// must show at once.
void TFrameDataKanri::UpdateEnabling()
{
    const bool on = connected();
    for (auto it = FButtons.begin(); it != FButtons.end(); ++it)
        it.value()->setEnabled(KanriControlEnabled(it.key(), on, FRescue));
    for (auto it = FActions.begin(); it != FActions.end(); ++it)
        it.value()->setEnabled(KanriControlEnabled(it.key(), on, FRescue));
}

// Buttons are searched before actions, and an unknown name counts as disabled.
bool TFrameDataKanri::ControlEnabled(const QString& name) const
{
    if (QPushButton* b = FButtons.value(name)) return b->isEnabled();
    if (QAction* a = FActions.value(name)) return a->isEnabled();
    return false;
}

bool TFrameDataKanri::ControlVisible(const QString& name) const
{
    // isHidden looks at the button's own state. isVisible would also be false while the scroll box
    // or the window around it is not shown yet.
    if (QPushButton* b = FButtons.value(name)) return !b->isHidden();
    if (QAction* a = FActions.value(name)) return a->isVisible();
    return false;
}

// The one entry point for clicks and for callers in code. An unknown name yields an empty function
// and does nothing. The enabled state is not consulted here; guarded handlers test the connection
// themselves.
void TFrameDataKanri::Execute(const QString& name)
{
    const auto handler = FHandlers.value(name);
    if (handler) handler();
}

void TFrameDataKanri::ToggleKouzaUse()
{
    TCommonState& cs = CommonState();
    // The old mode is read once and decides both the question and the new value: when it is on,
    // the user is asked about switching off and false is stored.
    const bool on = cs.KouzaUse();
    if (zk::prompt().ask(on ? kKouzaOff : kKouzaOn, zk::MsgType::Confirmation, {zk::MsgButton::Yes, zk::MsgButton::No},
                         zk::MsgButton::Yes) == zk::MsgButton::No)
        return;
    // Stored first: a failed write leaves the program as the book says.
    FDatMod.WriteBookSetting(QStringLiteral("State"), QStringLiteral("KouzaUse"), !on);
    cs.SetKouzaUse(!on);
    FDatMod.SetLastUpdateTime(QDateTime::currentDateTime());
    // The flag is raised before the tabs are rebuilt, so code run by the rebuild already sees it.
    RefreshScreensFlag = true;
    TDatModServices::call(FDatMod.Services().BuildScreenTabs, "screen tabs");
}

void TFrameDataKanri::RunNewBook()
{
    // The dialog logs the current book out and, unless a new book was
    // made, connects and logs it in again.
    FDialogs.NewBook(this);
}

void TFrameDataKanri::RunOldImport()
{
    // The connection state and the book's name are noted before disconnecting, because they are
    // needed to get back to the same book.
    const bool wasConnected = FDatMod.DataBaseConnected();
    const QString name = FDatMod.CurrentDataName();
    FDatMod.DisConnectDB(false);
    TDatModServices::call(FDatMod.Services().ShowOffline, "offline status");
    // True leaves the book disconnected. On false the previous book is connected again, and the
    // login follows only if that succeeds; with no book open before, nothing is reconnected.
    if (FDialogs.Companion(TCompanion::Converter)) return;
    if (wasConnected && FDatMod.ConnectDataBase(name)) FDatMod.LogIn(false);
}

void TFrameDataKanri::RunDataOperation()
{
    // Tested before the warning and the disconnect, so a missing service leaves the open book as
    // it was.
    if (!KanriServices().RunDataOperation) missingSeam("KanriServices.RunDataOperation");
    zk::showMessage(kOperationWarning, zk::MsgType::Warning);
    FDatMod.DisConnectDB(false);
    // Restores the working state in its destructor, so the status total resumes and the book is
    // logged in again even when the operation throws. The disconnect comes before the login, so
    // the login starts from a closed connection whatever the operation left open.
    struct Again {
        TDatMod& dm;
        TMainForm* main;
        ~Again()
        {
            if (main) main->ResumeStatusTotal();
            dm.DisConnectDB(false);
            dm.LogIn(true);
        }
    } again{FDatMod, TMainForm::Instance()};
    // Suspended only after the restoring object exists, so every suspend is matched by a resume.
    // Without a main window both are skipped.
    if (again.main) again.main->SuspendStatusTotal();
    KanriServices().RunDataOperation(this);
}

void TFrameDataKanri::RunImExport()
{
    if (!FMainServices || !FMainServices->RunImExport) missingSeam("RunImExport");
    QWidget* main = TMainForm::Instance();
    // The main window is the owner when there is one; otherwise the window that holds this frame.
    FMainServices->RunImExport(main ? main : window());
}

void TFrameDataKanri::RunDisplayOption()
{
    const std::optional<TDisplayOptionResult> r = FDialogs.DisplayOption(this);
    // No result means the dialog was cancelled, and neither fonts nor settings are touched.
    if (!r) return;
    // This must come first: the next step reads the font back through AppliFont(), and the forms
    // reload theirs from there too, as Reload() does in this class. Run later, they would take the
    // old font.
    FDatMod.SetAppliFont(r->Font, r->Reset);
    if (TComMod* com = TComMod::Instance()) com->SetFont(AppliFont());
    ReloadFontAllForms();
    FDatMod.LoadSetting(true);
}

void InstallKanriServices(TDatMod& dm, TMainFormServices& services)
{
    // The registered function keeps this pointer and the reference to the data module, and uses
    // them whenever a frame is created. Both objects must therefore live as long as the
    // registration.
    TMainFormServices* s = &services;
    // The class is registered under number 12; the frame is created only when that number is asked
    // for, and the caller receives a new object each time.
    RegisterFrameClass(12, [&dm, s](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameDataKanri(dm, s, owner, mdiChild);
    });
    // The converter's own launcher, when the program installed it, knows its switches.
    if (!dm.Services().ExecDataConverter)
        dm.Services().ExecDataConverter = [] { return ExecCompanion(TCompanion::Converter); };
    InstallNewVersionServices(services);
    // The setting is stored in the negative, so it is turned round here: a missing entry reads as
    // false and the hints are shown.
    SetApplicationShowHint(!AppSettings().ReadBool(QStringLiteral("MainForm"), QStringLiteral("NoShowHint"), false));
}
