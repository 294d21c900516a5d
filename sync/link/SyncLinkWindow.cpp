/*
 * Binds a parent-role tethering link to the main window's widgets and actions. User actions go
 * through the handlers here to the link object or to an exchange. State changes come back through
 * callbacks into ShowConnectState and ShowConnectedProfile, which repaint the widgets and have the
 * window update its actions. Attach creates the link and exchange objects, so it must run before
 * the handlers; the short state queries also answer before that. FTerminating, set by Close or the
 * destructor, makes late callbacks return without touching the window.
 */
#include "SyncLinkWindow.h"

#include "FoSyncMain.h"
#include "Prompt.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHostAddress>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QSysInfo>

using namespace zk::tether;

namespace {
// Labels take "\n" for a line break.
QString syncLinkLabelText(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// Gives one identical entry per interface that is up, running, not loopback and has an IPv4
// address. Wi-Fi plus Ethernet gives two entries, so the list tells how many adapters there are,
// not which.
QStringList syncLinkMachineAdapters(const TTetherSettings& settings)
{
    QStringList out;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto f = i.flags();
        if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning) || (f & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                out << SyncLinkWindowText::Network;
                // One address is enough: an interface with two IPv4 addresses still counts once.
                break;
            }
    }
    // A link bound to the loopback (a test site) has that one adapter.
    if (out.isEmpty() && settings.BindAddress.isLoopback())
        out << SyncLinkWindowText::Network;
    return out;
}
}  // namespace

// Only builds the two paths; it neither creates the folder nor opens the files.
TTetherSettings SyncLinkDefaultSettings()
{
    TTetherSettings s;
    const QString home = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    s.IdentityFile = QDir(home).filePath(QStringLiteral("link-identity.pem"));
    s.PinFile = QDir(home).filePath(QStringLiteral("link-pins.ini"));
    return s;
}

// Makes the manager before the profile, which is built on it. The link itself and the exchanges
// wait for Attach, because their callbacks need the window. The default lister is set here so that
// a caller can replace it before Attach fills the adapter list.
TSyncLinkWindow::TSyncLinkWindow(TTetherSettings settings, TTetherIdentity identity) : FSettings(std::move(settings))
{
    FManager = std::make_unique<TTetheringManager>(TTetherRole::Parent, FSettings, std::move(identity));
    FProfile = std::make_unique<TTetheringAppProfile>(*FManager);
    AdapterLister = [this] { return syncLinkMachineAdapters(FSettings); };
    FIdle.setInterval(100);
}

// The flag goes up first, so callbacks that arrive during teardown return early. FSyncLink was
// built on *FTether and is released before it; the profile and the manager, on which FTether was
// built, go last as members.
TSyncLinkWindow::~TSyncLinkWindow()
{
    FTerminating = true;
    FIdle.stop();
    if (FTether)
        FTether->SetTerminating();
    FSyncLink.reset();
    FTether.reset();
    // Qt stacks override cursors, so each one set needs its own restore. A wait depth of 2 left by
    // an unfinished operation takes two restores here.
    while (FWaitDepth > 0) {
        --FWaitDepth;
        QApplication::restoreOverrideCursor();
    }
}

// The order matters: the link comes first, then the exchanges built on it, then the widget
// connections, and last the timer and the first painting. The callbacks hold w by reference, so
// the window must outlive them.
void TSyncLinkWindow::Attach(TFoSyncMain& w)
{
    FWindow = &w;
    TTetherWindow tw;
    tw.ShowConnectState = [this] { ShowConnectState(); };
    tw.ShowConnectedProfile = [this](const TTetherProfileInfo& p) { ShowConnectedProfile(p); };
    tw.SetLsbTarget = [&w](const QStringList& names) { w.SetLsbTarget(names); };
    tw.ShowLive = [&w](bool live) { w.ShowLive(live); };
    tw.ClearStatusBar = [&w] { w.ClearStatusBar(); };
    tw.ClearTargetList = [&w] { w.SetLsbTarget({}); };
    tw.SelectTarget = [&w](int index) {
        if (index < 0)
            w.LsbTarget()->clearSelection();
        w.LsbTarget()->setCurrentRow(index);
    };
    tw.ClearAddressList = [&w] { w.LsbAddress()->clear(); };
    tw.AddAddress = [&w](const QString& a) { w.LsbAddress()->addItem(a); };
    tw.ExecuteSwitch = [&w] { w.ActEnabled->trigger(); };
    tw.SetSwitchEnabled = [&w](bool on) { w.ActEnabled->setEnabled(on); };
    // Wait requests may nest; FWaitDepth counts them. A release without a matching request is
    // ignored, so it can't pop a cursor that other code has set.
    tw.SetWaitCursor = [this](bool wait) {
        if (wait) {
            ++FWaitDepth;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else if (FWaitDepth > 0) {
            --FWaitDepth;
            QApplication::restoreOverrideCursor();
        }
    };
    tw.ShowException = [](const QString& text) { zk::showError(text); };
    FTether = std::make_unique<TTetheringCommon>(true, *FManager, *FProfile, std::move(tw));
    FTether->ProfileLog = [&w](const QString& text) { w.AddLog(text); };

    TSyncLinkHooks hooks;
    hooks.AddLog = [&w](const QString& text) { w.AddLog(text); };
    hooks.ActionListNormal = [&w] { w.ActionListNormal(); };
    hooks.AskOtherName = [this, &w](QString& name) {
        if (AskOtherName)
            return AskOtherName(name);
        // On cancel, name keeps the value it came in with and the hook returns false.
        bool ok = false;
        const QString other = QInputDialog::getText(&w, SyncLinkText::OtherNameCaption, SyncLinkText::OtherNamePrompt,
                                                    QLineEdit::Normal, name, &ok);
        if (ok)
            name = other;
        return ok;
    };
    hooks.SelectKakeibo = [&w] { return w.SelectKakeibo(); };
    hooks.AskSaveFile = [&w](const QString& proposed) { return w.saveDialog(proposed); };
    hooks.AskOpenFile = [&w] { return w.openDialog(); };
    FSyncLink = std::make_unique<TSyncLink>(w.SyncData(), w, *FTether, *FProfile, std::move(hooks));
    // Nothing is taken once the program ends.
    FProfile->OnAcceptResource = [this, accept = FProfile->OnAcceptResource](const TTetherProfileInfo& p) {
        // Wraps the handler in place at this point, so it must come after TSyncLink is built. With
        // no earlier handler, resources are accepted until FTerminating is set.
        return !FTerminating && (!accept || accept(p));
    };
    connect(FSyncLink.get(), &TSyncLink::DataListChanged, this, [this] {
        showDataName();
        FWindow->UpdateActions();
    });
    connect(FSyncLink.get(), &TSyncLink::ExchangeEnded, this, [this] { FWindow->UpdateActions(); });

    // The profile text: the computer and the user.
    QString user = qEnvironmentVariable("USER");
    // Windows sets USERNAME where Unix systems set USER. Host pc1 with user anna gives "pc1:anna";
    // with neither variable set the text is "pc1:".
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    FProfile->SetText(QSysInfo::machineHostName() + QStringLiteral(":") + user);

    // The window's parts of the link.
    w.ActEnabled->setCheckable(true);
    w.ActConnect->setCheckable(true);
    // These labels show the other side's profile text and a book name. As plain text, a name such
    // as "<b>x</b>" appears literally instead of as markup.
    w.LbStatus()->setTextFormat(Qt::PlainText);
    w.LbDataName()->setTextFormat(Qt::PlainText);
    connect(w.ActEnabled, &QAction::triggered, this, [this] { ActEnabledExecute(); });
    connect(w.ActConnect, &QAction::triggered, this, [this] { ActConnectExecute(); });
    connect(w.ActRefresh, &QAction::triggered, this, [this] { ActRefreshExecute(); });
    const std::pair<QAction*, void (TSyncLink::*)()> exchanges[] = {
        {w.ActNewPcToSm, &TSyncLink::ActNewPcToSm},
        {w.ActMerge, &TSyncLink::ActMerge},
        {w.ActReceiveDirectOpen, &TSyncLink::ActReceiveDirectOpen},
        {w.ActSendDirectData, &TSyncLink::ActSendDirectData},
        {w.ActReceiveFileSave, &TSyncLink::ActReceiveFileSave},
        {w.ActSendLoadFile, &TSyncLink::ActSendLoadFile},
    };
    // Each lambda keeps its own copy of the member pointer, because the local array is gone by the
    // time an action fires.
    for (const auto& [action, act] : exchanges)
        connect(action, &QAction::triggered, this, [this, act = act] { runExchange(act); });
    connect(w.CmbAdapter(), &QComboBox::currentIndexChanged, this, [this] { FWindow->UpdateActions(); });
    FIdle.callOnTimeout(this, [this] {
        if (!FTerminating)
            FTether->OnApplicationIdle();
    });
    FIdle.start();

    LoadAdapterList();
    FTether->ShowConnectState();
}

// Entries other than "Network" are dropped, and a null AdapterLister counts as an empty list. The
// first entry is selected, or -1 when there is none, and with -1 ActEnabledExecute starts no
// search.
void TSyncLinkWindow::LoadAdapterList()
{
    QComboBox* cmb = FWindow->CmbAdapter();
    cmb->clear();
    for (const QString& a : AdapterLister ? AdapterLister() : QStringList())
        if (a == SyncLinkWindowText::Network)
            cmb->addItem(a);
    cmb->setCurrentIndex(cmb->count() > 0 ? 0 : -1);
    FWindow->UpdateActions();
}

bool TSyncLinkWindow::ManagerEnabled() const { return FManager->Enabled(); }
// Having no link yet counts as idle. LinkIdle and Connected are not opposites: while searching or
// waiting for a connection both are false.
bool TSyncLinkWindow::LinkIdle() const { return !FTether || FTether->ConnectState() == csNon; }
bool TSyncLinkWindow::Connected() const { return FTether && FTether->ConnectState() == csConnectedProfile; }
bool TSyncLinkWindow::VersionOk() const { return FSyncLink && FSyncLink->VersionOk(); }
QString TSyncLinkWindow::SmDirectDBFileName() const { return FSyncLink ? FSyncLink->SmDirectDBFileName() : QString(); }

// FTerminating is set only after OnClose, so state callbacks during the shutdown still reach the
// window. A second call does nothing; the objects themselves live on until the destructor.
void TSyncLinkWindow::Close()
{
    if (FTerminating)
        return;
    FIdle.stop();
    if (FTether) {
        FTether->OnClose();
        FTether->SetTerminating();
    }
    FTerminating = true;
}

// A checkable action flips before it sends triggered, so isChecked is already the wanted state.
// Switched on without a selected adapter, the link is told of the check but no search starts.
void TSyncLinkWindow::ActEnabledExecute()
{
    TFoSyncMain& w = *FWindow;
    const bool on = w.ActEnabled->isChecked();
    FTether->SetActEnabledChecked(on);
    if (on && w.CmbAdapter()->currentIndex() >= 0) {
        const QString adapter = w.CmbAdapter()->currentText();
        FTether->SetAllowedAdapters(adapter);
        if (adapter == SyncLinkWindowText::Network) {
            // Must come before the count, which reads the address list the link fills through
            // AddAddress.
            FTether->GetIpAddresse();
            // The loopback is on every machine and no network a phone is on.
            int count = 0;
            for (int i = 0; i < w.LsbAddress()->count(); ++i)
                if (!QHostAddress(w.LsbAddress()->item(i)->text()).isLoopback())
                    ++count;
            if (count == 0)
                zk::showMessage(SyncLinkWindowText::NoNetwork, zk::MsgType::Warning);
            else if (count > 1)
                zk::showMessage(SyncLinkWindowText::ManyNetworks, zk::MsgType::Warning);
        }
        w.MemoLog()->clear();
        // Stays until the next state change, when ShowConnectState writes its own text over it.
        w.LbStatus()->setText(SyncLinkWindowText::Starting);
        w.LbStatus()->show();
        w.AddLog(SyncLinkWindowText::Preparing);
        w.ProcessMessages();
        FTether->StartSearch();
    } else if (!on) {
        w.LbStatus()->clear();
        w.LbStatus()->hide();
        w.AddLog(SyncLinkWindowText::Ended);
        FTether->EndSearch(true);
    }
    w.UpdateActions();
}

// The click has already flipped the action's check mark. The closing ShowConnectState sets it back
// to the link's real state, for example when the connection has not come about.
void TSyncLinkWindow::ActConnectExecute()
{
    if (Connected())
        FTether->DoDisConnect();
    else
        FTether->DoConnect(FWindow->LsbTarget()->currentRow(), true);
    ShowConnectState();
}

void TSyncLinkWindow::ActRefreshExecute() { FTether->RefindTethering(true); }

void TSyncLinkWindow::runExchange(void (TSyncLink::*act)())
{
    // One exchange at a time; the window's state says whether one runs.
    if (FWindow->ActionInputs().busy || FTerminating)
        return;
    // Stops standard exceptions from an exchange before they reach Qt's event loop. After one, the
    // progress display is hidden and the actions are put back to normal, so the window stays
    // usable; UpdateActions runs on both paths.
    try {
        (FSyncLink.get()->*act)();
    } catch (const std::exception& e) {
        FWindow->SetProgressVisible(false);
        zk::showError(QString::fromUtf8(e.what()));
        FWindow->ActionListNormal();
    }
    FWindow->UpdateActions();
}

// Clears the text as well as hiding the label, so the book name of an earlier phone is not left
// behind.
void TSyncLinkWindow::showDataName()
{
    QLabel* l = FWindow->LbDataName();
    l->setText(Connected() ? FSyncLink->GetCurrentDataName() : QString());
    l->setVisible(Connected());
}

// Paints everything from the link's current state and not from what changed, so it may be called
// at any time and repeatedly.
void TSyncLinkWindow::ShowConnectState()
{
    if (FTerminating || !FWindow)
        return;
    TFoSyncMain& w = *FWindow;
    const TConnectState state = FTether->ConnectState();
    const bool connected = state == csConnectedProfile;
    // setChecked does not send triggered, so this can't start ActConnectExecute again.
    w.ActConnect->setChecked(connected);
    if (!connected) {
        w.ClearStatusBar();
        w.ActionListNormal();
        // A request still waiting for the phone's answer ends; queued, so
        // the link finishes its own handling of the drop first.
        if (FSyncLink && FSyncLink->AwaitingAnswer() && !FLostCheckQueued) {
            // Several state changes may come before the queued call runs; the flag makes them
            // share one check.
            FLostCheckQueued = true;
            QMetaObject::invokeMethod(this, &TSyncLinkWindow::checkLinkLost, Qt::QueuedConnection);
        }
    }
    QLabel* status = w.LbStatus();
    switch (state) {
    case csNon:
        w.ActEnabled->setText(SyncLinkWindowText::SwitchOn);
        w.ActConnect->setText(SyncLinkWindowText::Connect);
        status->clear();
        status->hide();
        break;
    case csSearching:
        w.ActEnabled->setText(SyncLinkWindowText::SwitchOff);
        w.ActConnect->setText(SyncLinkWindowText::Connect);
        status->setText(SyncLinkWindowText::Searching);
        status->show();
        break;
    case csFoundManeger:
        w.ActEnabled->setText(SyncLinkWindowText::SwitchOff);
        w.ActConnect->setText(SyncLinkWindowText::Connect);
        status->setText(SyncLinkWindowText::Waiting);
        status->show();
        break;
    case csConnectedProfile:
        w.ActEnabled->setText(SyncLinkWindowText::SwitchOff);
        // The heading ends in "\r\n" and the phone's name follows on the second line, hence the
        // conversion for the label.
        status->setText(syncLinkLabelText(SyncLinkWindowText::Operating +
                                          GetProfileTextPart(FTether->ProfileInfo().ProfileText, 0)));
        status->show();
        w.ActConnect->setText(SyncLinkWindowText::Disconnect);
        break;
    }
    // The adapter can be changed only while the link is off. The target list stays usable during
    // the search and is locked once a phone is connected.
    w.CmbAdapter()->setEnabled(state == csNon);
    w.LsbTarget()->setEnabled(!connected);
    showDataName();
    w.UpdateActions();
}

void TSyncLinkWindow::checkLinkLost()
{
    // Cleared before the early return, so that a later drop can queue a new check.
    FLostCheckQueued = false;
    // Even when the phone is back by now: its answer went with the old session.
    if (FTerminating)
        return;
    FSyncLink->LinkLost();
    FWindow->UpdateActions();
}

void TSyncLinkWindow::ShowConnectedProfile(const TTetherProfileInfo& profile)
{
    if (FTerminating)
        return;
    // Only the first allowed connection is shown, in panels 1 to 3. With an empty list the panels
    // keep their text.
    if (!profile.AllowedConnections.isEmpty()) {
        const TTetherConnection& c = profile.AllowedConnections.first();
        FWindow->SetStatusPanelText(1, c.AdapterType);
        FWindow->SetStatusPanelText(2, c.ProtocolType);
        FWindow->SetStatusPanelText(3, c.Connection);
    }
    // Comes before showDataName, which asks the exchanges for the current book name.
    FSyncLink->PhoneConnected();
    showDataName();
    FWindow->UpdateActions();
}
