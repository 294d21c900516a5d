/*
 * Runs the link for one side, parent or child: search for a partner, pair, connect a profile, keep
 * it alive, and search again when the peer is lost. Signals of the manager and the app profile set
 * the connect state directly or raise the flags NeedStartSearch and NeedRefreshList, which
 * OnApplicationIdle turns into StartSearch and RefreshList. A refresh gathers the candidates in
 * FRemoteProfiles; the parent then waits and lets AutoConnectCandidate choose one, while the child
 * only shows its state. The stored ProfileInfo names the current or last peer and decides which
 * events concern this link. The window is reached only through the callbacks in FWin, which may be
 * left empty.
 */
#include "TetheringCommon.h"

#include "Prompt.h"

#include <QCoreApplication>
#include <QNetworkInterface>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace zk::tether {

namespace tetheringCommonDetail {
// Calling an empty std::function throws, so window callbacks go through these helpers and an unset
// one is simply skipped.
template <typename F>
void call(const F& f)
{
    if (f)
        f();
}
template <typename F, typename A>
void call(const F& f, const A& a)
{
    if (f)
        f(a);
}
}  // namespace tetheringCommonDetail
using tetheringCommonDetail::call;

TTetheringCommon::TTetheringCommon(bool isParent, TTetheringManager& manager, TTetheringAppProfile& profile,
                                   TTetherWindow window, QObject* parent)
    : QObject(parent), FTetheringManager(manager), FTetheringAppProfile(profile), FWin(std::move(window)),
      FIsParent(isParent)
{
    FSearchStartTime = Now();
    // The two roles use slightly different round lengths, 9 s for the parent and 8.5 s for the
    // child. The interval is the time one search round gets before TmTetheringTimer starts the
    // next.
    TmTethering.setInterval(isParent ? 9000 : 8500);
    TmLive.setInterval(20000);
    TmLiveOff.setInterval(500);
    connect(&TmTethering, &QTimer::timeout, this, &TTetheringCommon::TmTetheringTimer);
    connect(&TmLive, &QTimer::timeout, this, &TTetheringCommon::TmLiveTimer);
    connect(&TmLiveOff, &QTimer::timeout, this, &TTetheringCommon::TmLiveOffTimer);
    // The wait of 4 s is spent on a pool thread so that the event loop keeps running. The work
    // itself is posted back to the application object's thread, and the guard is tested there,
    // just before the call, because this object may have been deleted during the sleep.
    WaitThenRun = [this](std::function<void()> f) {
        QPointer<TTetheringCommon> guard(this);
        QThreadPool::globalInstance()->start([guard, f] {
            QThread::sleep(4);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [guard, f] {
                    if (guard)
                        f();
                },
                Qt::QueuedConnection);
        });
    };
    ConnectProfile = [this](const TTetherProfileInfo& p) { return FTetheringAppProfile.Connect(p); };

    // The manager.
    FTetheringManager.SetSynchronizeEvents(isParent);
    FTetheringManager.SetText(isParent ? ParentManagerText : ChildManagerText);
    FTetheringManager.SetPassword(FTetheringManager.Settings().ManagerPassword);
    connect(&manager, &TTetheringManager::EndManagersDiscovery, this, &TTetheringCommon::ManagerEndManagersDiscovery);
    connect(&manager, &TTetheringManager::NewManager, this, &TTetheringCommon::ManagerNewManager);
    connect(&manager, &TTetheringManager::EndProfilesDiscovery, this, &TTetheringCommon::ManagerEndProfilesDiscovery);
    connect(&manager, &TTetheringManager::PairedFromLocal, this, [this] { ManagerPaired(true); });
    connect(&manager, &TTetheringManager::PairedToRemote, this, [this] { ManagerPaired(false); });
    connect(&manager, &TTetheringManager::UnPairManagerEvent, this, &TTetheringCommon::ManagerUnPair);
    connect(&manager, &TTetheringManager::RemoteManagerShutdown, this, &TTetheringCommon::ManagerRemoteShutdown);
    connect(&manager, &TTetheringManager::EndAutoConnect, this, [this] {
        if (!FTerminating)
            log(TetherText::EndAutoConnect);
    });
    connect(&manager, &TTetheringManager::CommError, this, &TTetheringCommon::ManagerCommError);
    connect(&manager, &TTetheringManager::Error, this, [this] {
        if (!FTerminating)
            log(TetherText::ManagerError);
    });
    connect(&manager, &TTetheringManager::Log, this, [this](const QString& t) {
        if (!FTerminating)
            log(t);
    });
    // A handler that was set before this object was built is kept; only a parent without one gets
    // the question to the user.
    if (isParent && !manager.OnPairRequest) {
        // A phone is linked only after the user approved it once.
        manager.OnPairRequest = [this](const TPairRequest& r) {
            if (FTerminating)
                return TPairDecision::Refuse;
            // The search is not restarted under an open question.
            FPairQuestionOpen = true;
            // The question is answered while the pairing request waits. No is the last argument,
            // and any answer other than Yes refuses the peer.
            const auto b = prompt().ask(TetherText::ApproveQuestion.arg(r.PeerName, r.Code), MsgType::Confirmation,
                                        {MsgButton::Yes, MsgButton::No}, MsgButton::No);
            FPairQuestionOpen = false;
            return b == MsgButton::Yes ? TPairDecision::Approve : TPairDecision::Refuse;
        };
    }

    // The profile.
    profile.SetGroup(FTetheringManager.Settings().ProfileGroup);
    connect(&profile, &TTetheringAppProfile::AfterConnectProfile, this, &TTetheringCommon::ProfileAfterConnect);
    connect(&profile, &TTetheringAppProfile::Disconnected, this, &TTetheringCommon::ProfileDisconnect);
    connect(&profile, &TTetheringAppProfile::RemoteProfileUpdate, this, [this] {
        if (!FTerminating)
            log(TetherText::ProfileUpdate);
    });
    connect(&profile, &TTetheringAppProfile::ASyncRemoteActionEnd, this,
            [this](const QString& name, quint64, bool ok) { RemoteActionEnd(name, ok); });
    // The child publishes its sync version as a shared resource with the value 2; the parent holds
    // the mirror of it, which CheckVersion reads.
    if (isParent) {
        profile.AddResource(SyncVersionResource, TResType::Data, TResKind::Mirror);
    } else {
        profile.AddResource(SyncVersionResource, TResType::Data, TResKind::Shared);
        profile.SetResourceValue(SyncVersionResource, 2);
    }
}

// Set before the members are destroyed, so that a handler still reached during destruction returns
// without touching the window.
TTetheringCommon::~TTetheringCommon() { FTerminating = true; }

void TTetheringCommon::log(const QString& t) const { call(ProfileLog, t); }

// ---- guarded fields

TConnectState TTetheringCommon::ConnectState() const
{
    // Each guarded field has a lock of its own and is handed out as a copy. One call is consistent
    // in itself, but a getter followed by a setter is two separate steps; code that must test and
    // change a value at once takes the lock directly, as TmLiveTimer does.
    QReadLocker l(&FSyncState);
    return FConnectState;
}
void TTetheringCommon::SetConnectState(TConnectState s)
{
    QWriteLocker l(&FSyncState);
    FConnectState = s;
}
TTetherProfileInfo TTetheringCommon::ProfileInfo() const
{
    // The whole record is copied under the lock, so a caller can go on comparing its strings while
    // another call replaces the profile.
    QReadLocker l(&FSyncProf);
    return FProfileInfo;
}
void TTetheringCommon::SetProfileInfo(const TTetherProfileInfo& p)
{
    QWriteLocker l(&FSyncProf);
    FProfileInfo = p;
}
bool TTetheringCommon::ActEnabledChecked() const
{
    QReadLocker l(&FSyncEnabled);
    return FActEnabledChecked;
}
void TTetheringCommon::SetActEnabledChecked(bool v)
{
    QWriteLocker l(&FSyncEnabled);
    FActEnabledChecked = v;
}
bool TTetheringCommon::SendReceiving() const
{
    QReadLocker l(&FSyncSendReceiving);
    return FSendReceiving;
}
void TTetheringCommon::SetSendReceiving(bool v)
{
    QWriteLocker l(&FSyncSendReceiving);
    FSendReceiving = v;
}
int TTetheringCommon::TmLiveOmitCount() const
{
    QReadLocker l(&FSyncTmLiveOmitCount);
    return FTmLiveOmitCount;
}
void TTetheringCommon::SetTmLiveOmitCount(int v)
{
    QWriteLocker l(&FSyncTmLiveOmitCount);
    FTmLiveOmitCount = v;
}
bool TTetheringCommon::NeedStartSearch() const
{
    QReadLocker l(&FSyncNeedStartSearch);
    return FNeedStartSearch;
}
void TTetheringCommon::setNeedStartSearch(bool v)
{
    QWriteLocker l(&FSyncNeedStartSearch);
    FNeedStartSearch = v;
}
bool TTetheringCommon::NeedRefreshList() const
{
    QReadLocker l(&FSyncNeedRefreshList);
    return FNeedRefreshList;
}
void TTetheringCommon::setNeedRefreshList(bool v)
{
    QWriteLocker l(&FSyncNeedRefreshList);
    FNeedRefreshList = v;
}

// ---- the search cycle

void TTetheringCommon::OnClose()
{
    // The timers stop first, since a tick of TmTethering could otherwise enable the manager again.
    // The profile goes down before the manager it works over, the same order as in ResetTethering.
    TmLive.stop();
    TmLiveOff.stop();
    TmTethering.stop();
    FTetheringAppProfile.SetEnabled(false);
    FTetheringManager.SetEnabled(false);
}

// Carries out what the event handlers only asked for. A handler that runs inside a manager signal
// sets a flag and returns, so the teardown in StartSearch does not happen in the middle of that
// signal.
void TTetheringCommon::OnApplicationIdle()
{
    if (NeedStartSearch() && ActEnabledChecked())
        StartSearch();
    if (NeedRefreshList())
        RefreshList();
}

// Begins a search with a fresh time limit. FSearchStartTime has to be set before
// ResetTethering(true), which measures the elapsed time against it and would otherwise count the
// previous search too.
void TTetheringCommon::StartSearch()
{
    if (FTetheringManager.Enabled())
        EndSearch(false);
    setNeedStartSearch(false);
    TmTethering.stop();
    TmLive.stop();
    FTimerCountMng = 0;
    FSearchStartTime = Now();
    ResetTethering(true);
}

// Takes the link down completely and, with restart, brings it up for another round. It leaves
// FSearchStartTime alone, so repeated rounds add up towards the same time limit.
void TTetheringCommon::ResetTethering(bool restart)
{
    setNeedStartSearch(false);
    TmLive.stop();
    TmTethering.stop();
    call(FWin.ShowLive, false);
    // This list and the paired one are copies: disconnecting and unpairing may change the
    // originals while the loops run.
    QList<TTetherProfileInfo> connected = FTetheringAppProfile.ConnectedProfiles();
    for (int i = connected.size() - 1; i >= 0; --i)
        FTetheringAppProfile.Disconnect(connected[i]);
    QList<TTetherManagerInfo> paired = FTetheringManager.PairedManagers();
    for (int i = paired.size() - 1; i >= 0; --i) {
        // A peer that cannot be unpaired must not keep the others paired or stop the rest of the
        // reset.
        try {
            FTetheringManager.UnPairManager(paired[i]);
        } catch (...) {
        }
    }
    if (FTetheringManager.Enabled()) {
        FTetheringAppProfile.SetEnabled(false);
        FTetheringManager.SetEnabled(false);
    }
    FTetheringAppProfile.ConnectedProfiles().clear();
    FTetheringManager.RemoteProfiles().clear();
    FTetheringManager.PairedManagers().clear();
    FRemoteProfiles.clear();
    {
        // Only the identifiers are cleared. ProfileText stays, and with it the key by which
        // AutoConnectCandidate recognises the last peer when it comes back under a new identifier.
        QWriteLocker l(&FSyncProf);
        FProfileInfo.ManagerIdentifier.clear();
        FProfileInfo.ProfileIdentifier.clear();
    }
    SetConnectState(csNon);
    ShowConnectState();
    call(FWin.ClearTargetList);
    call(FWin.ClearStatusBar);
    if (!restart)
        return;
    // Whole minutes are compared: 359 s gives 5 and the search goes on, 360 s gives 6 and it ends.
    // With rounds of 9 s that is about the fortieth. The window's switch is then operated and
    // nothing is enabled again here.
    const qint64 minutes = FSearchStartTime.secsTo(Now()) / 60;
    if (minutes > 5) {
        log(TetherText::Timeout);
        call(FWin.SetSwitchEnabled, true);
        call(FWin.ExecuteSwitch);
        return;
    }
    // Without an allowed adapter there is nothing to search on; the state stays csNon and both
    // manager and profile stay disabled.
    if (FAllowedAdapters.isEmpty())
        return;
    FTetheringManager.SetAllowedAdapters(FAllowedAdapters);
    call(FWin.SetWaitCursor, true);
    if (ActEnabledChecked()) {
        if (FAllowedAdapters == QStringLiteral("Network"))
            GetIpAddresse();
        log(TetherText::Searching);
        DoSetConnectState(csSearching);
        TmLive_Reset();
        FHasCommErr = false;
        TmTethering.start();
        call(FWin.SetSwitchEnabled, true);
        // Brought up in the reverse order of the teardown: the manager first, then the profile.
        FTetheringManager.SetEnabled(true);
        FTetheringAppProfile.SetEnabled(true);
    }
    call(FWin.SetWaitCursor, false);
}

void TTetheringCommon::EndSearch(bool inClear)
{
    setNeedStartSearch(false);
    TmTethering.stop();
    TmLive.stop();
    ResetTethering(false);
    if (inClear) {
        QWriteLocker l(&FSyncProf);
        FProfileInfo.ManagerIdentifier.clear();
        FProfileInfo.ProfileIdentifier.clear();
    }
}

// Chooses how to go on after a lost or fruitless link. With the switch off everything is taken
// down; with inReset a new search starts with a full time limit; otherwise only the next round
// starts and the time already spent still counts.
void TTetheringCommon::RefindTethering(bool inReset)
{
    if (!ActEnabledChecked())
        EndSearch(false);
    else if (inReset)
        StartSearch();
    else
        ResetTethering(true);
}

void TTetheringCommon::TmTetheringTimer()
{
    // Stopping here makes each tick a single shot; the next round starts the timer again. While
    // the pairing question is open the tick is only postponed by one interval, because a reset
    // would unpair the peer being asked about.
    TmTethering.stop();
    if (FPairQuestionOpen) {
        TmTethering.start();
        return;
    }
    const TConnectState s = ConnectState();
    // A round that found a manager or connected a profile is left alone, and the timer then stays
    // stopped.
    if (s != csFoundManeger && s != csConnectedProfile)
        RefindTethering(false);
}

void TTetheringCommon::CheckStartTimer()
{
    // The counter is never counted up: the five-minute limit ends a
    // fruitless search.
    if (ActEnabledChecked() && FRemoteProfiles.isEmpty() && FTimerCountMng < 30) {
        SetConnectState(csSearching);
        TmTethering.start();
    }
}

// ---- manager events

void TTetheringCommon::ManagerEndManagersDiscovery()
{
    if (FTerminating)
        return;
    log(TetherText::EndManagers);
    // Pairing starts from the announcements (ManagerNewManager); the end of
    // a discovery only reports what is paired by now.
    if (!FTetheringManager.PairedManagers().isEmpty()) {
        log(TetherText::Found);
        DoSetConnectState(csFoundManeger);
    } else {
        log(TetherText::NotFound);
        CheckStartTimer();
    }
}

void TTetheringCommon::ManagerNewManager(const TTetherManagerInfo& info)
{
    if (FTerminating)
        return;
    // The two roles announce different texts, set in the constructor, and each side pairs only
    // with the opposite one. Two parents that see each other therefore do not pair.
    const QString partner = FIsParent ? ChildManagerText : ParentManagerText;
    if (info.ManagerText != partner)
        return;
    log(TetherText::Requesting + info.ConnectionString);
    try {
        FTetheringManager.PairManager(info);
    } catch (const std::exception& e) {
        log(QString::fromUtf8(e.what()));
    }
}

void TTetheringCommon::ManagerEndProfilesDiscovery()
{
    if (FTerminating)
        return;
    log(TetherText::GotCandidates);
    setNeedRefreshList(true);
    // The idle handler runs the refresh; queued so it follows this event.
    QMetaObject::invokeMethod(this, &TTetheringCommon::OnApplicationIdle, Qt::QueuedConnection);
}

void TTetheringCommon::ManagerPaired(bool fromPeer)
{
    if (FTerminating)
        return;
    log(fromPeer ? TetherText::PairedFromPeer : TetherText::PairedFromHere);
    // A further pairing must not move a connected link back to csFoundManeger. The state is then
    // set once more to refresh the window; if connected, this also restarts the interval of
    // TmLive.
    if (ConnectState() != csConnectedProfile)
        SetConnectState(csFoundManeger);
    DoSetConnectState(ConnectState());
}

// Removes the departed manager from the lists of the profile and the manager themselves, which are
// held by reference. Each loop stops after its first removal, so an index that has shifted is not
// used again.
void TTetheringCommon::ManagerUnPair(const TTetherManagerInfo& info)
{
    if (FTerminating)
        return;
    log(TetherText::UnpairReceived);
    auto& connected = FTetheringAppProfile.ConnectedProfiles();
    for (int i = 0; i < connected.size(); ++i)
        if (connected[i].ManagerIdentifier == info.ManagerIdentifier) {
            connected.removeAt(i);
            break;
        }
    auto& remote = FTetheringManager.RemoteProfiles();
    for (int i = 0; i < remote.size(); ++i)
        if (remote[i].ManagerIdentifier == info.ManagerIdentifier) {
            remote.removeAt(i);
            break;
        }
    auto& paired = FTetheringManager.PairedManagers();
    for (int i = paired.size() - 1; i >= 0; --i)
        if (paired[i].ManagerIdentifier == info.ManagerIdentifier) {
            paired.removeAt(i);
            break;
        }
    // Only the loss of the current peer changes the state. The refresh is merely flagged here and
    // waits for the next OnApplicationIdle.
    if (ProfileInfo().ManagerIdentifier == info.ManagerIdentifier)
        DoSetConnectState(csSearching);
    setNeedRefreshList(true);
}

void TTetheringCommon::ManagerRemoteShutdown(const QString& managerIdentifier)
{
    if (FTerminating)
        return;
    log(TetherText::PeerDown);
    // Another manager going down only makes the candidate list stale. When it is the current one,
    // the link returns to searching, and a full new search is requested if the switch is on.
    if (ProfileInfo().ManagerIdentifier != managerIdentifier) {
        setNeedRefreshList(true);
        return;
    }
    DoSetConnectState(csSearching);
    if (ActEnabledChecked())
        setNeedStartSearch(true);
}

void TTetheringCommon::ManagerCommError()
{
    if (FTerminating)
        return;
    log(TetherText::CommError);
    if (ActEnabledChecked())
        setNeedStartSearch(true);
    // Queued because the resulting StartSearch disables the manager, which is still emitting this
    // signal.
    QMetaObject::invokeMethod(this, &TTetheringCommon::OnApplicationIdle, Qt::QueuedConnection);
}

// ---- profile events

void TTetheringCommon::ProfileAfterConnect(const TTetherProfileInfo& info)
{
    if (FTerminating)
        return;
    log(TetherText::ConnectedPeer);
    SetConnectedProfile(info);
}

void TTetheringCommon::ProfileDisconnect(const TTetherProfileInfo& info)
{
    if (FTerminating)
        return;
    // The manager is still paired, so the state falls back by one step only. ProfileInfo is kept
    // on purpose: with csFoundManeger and a known identifier AutoConnectCandidate reconnects the
    // same profile.
    if (info.ProfileIdentifier == ProfileInfo().ProfileIdentifier) {
        log(TetherText::Disconnected);
        DoSetConnectState(csFoundManeger);
    }
}

void TTetheringCommon::SetConnectedProfile(const TTetherProfileInfo& profile)
{
    // The profile is stored before the state changes, so that the window callback and the live
    // timer, both set off by the new state, already find the right peer.
    SetProfileInfo(profile);
    DoSetConnectState(csConnectedProfile);
    call(FWin.ShowConnectedProfile, ProfileInfo());
}

// Changes the state together with what depends on it: the display and the keep-alive timer.
// SetConnectState alone changes just the field.
void TTetheringCommon::DoSetConnectState(TConnectState value)
{
    if (FTerminating)
        return;
    const TConnectState old = ConnectState();
    SetConnectState(value);
    ShowConnectState();
    // TmLive is touched only on entering, repeating or leaving csConnectedProfile. The state is
    // read again since the window callback may have changed it in the meantime.
    if (old == csConnectedProfile || value == csConnectedProfile) {
        if (ConnectState() == csConnectedProfile)
            TmLive.start();
        else
            TmLive.stop();
    }
}

void TTetheringCommon::ShowConnectState()
{
    if (!FTerminating)
        call(FWin.ShowConnectState);
}

// ---- candidates

void TTetheringCommon::MergeRemoteProfiles()
{
    // Rebuilt from the manager's list, where the first entry of an identifier wins. The names go
    // to the window in the same order, so a position in its list is also the index that
    // SelectTarget and DoConnect use.
    FRemoteProfiles.clear();
    for (const auto& p : FTetheringManager.RemoteProfiles()) {
        bool dup = false;
        for (const auto& q : FRemoteProfiles)
            if (q.ProfileIdentifier == p.ProfileIdentifier)
                dup = true;
        if (!dup)
            FRemoteProfiles.append(p);
    }
    log(FRemoteProfiles.isEmpty() ? TetherText::NoCandidates : TetherText::Candidates);
    QStringList names;
    for (const auto& p : FRemoteProfiles)
        names << GetProfileTextPart(p.ProfileText, 0);
    call(FWin.SetLsbTarget, names);
}

void TTetheringCommon::RefreshList()
{
    setNeedRefreshList(false);
    if (FTerminating)
        return;
    // The round timer stops so that no reset comes between finding the candidates and connecting
    // one. CheckStartTimer below starts it again if there are none.
    TmTethering.stop();
    if (!ActEnabledChecked())
        return;
    FTetheringManager.CancelDiscoverManagers();
    MergeRemoteProfiles();
    // Tested again because the window callback in the merge may have changed the switch.
    if (!ActEnabledChecked())
        return;
    if (!FRemoteProfiles.isEmpty() || ConnectState() == csConnectedProfile) {
        // Connecting automatically is the parent's part; the child learns of the connection
        // through ProfileAfterConnect.
        if (FIsParent)
            WaitThenRun([this] { AutoConnectCandidate(); });
        else
            ShowConnectState();
    } else {
        CheckStartTimer();
    }
}

// Decides on the parent which candidate to connect. It checks the conditions and merges the list
// afresh, because both may have changed during the wait since RefreshList.
void TTetheringCommon::AutoConnectCandidate()
{
    if (FTerminating || !FTetheringManager.Enabled() || !ActEnabledChecked())
        return;
    MergeRemoteProfiles();
    const TTetherProfileInfo current = ProfileInfo();
    const QString currentKey = GetProfileTextPart(current.ProfileText, 1);
    // Here index is the candidate with the stored profile identifier and same the one with the
    // stored key; for each the last match counts. A peer that restarted can keep its key under a
    // new identifier, so the two may differ.
    int index = -1;
    int same = -1;
    for (int i = 0; i < FRemoteProfiles.size(); ++i) {
        if (FRemoteProfiles[i].ProfileIdentifier == current.ProfileIdentifier)
            index = i;
        if (GetProfileTextPart(FRemoteProfiles[i].ProfileText, 1) == currentKey)
            same = i;
    }
    const TConnectState state = ConnectState();
    if (state == csFoundManeger && index >= 0) {
        call(FWin.SelectTarget, index);
        log(TetherText::Reconnect);
        DoConnect(index, true);
        return;
    }
    if (state == csConnectedProfile) {
        // The connected peer is listed twice. With P1 connected and the list P1, P2, both with key
        // k7, index is 0 and same is 1: the later entry is taken as a sign that the link is stale,
        // and the search starts over.
        if (same >= 0 && index >= 0 && same != index) {
            RefindTethering(true);
            return;
        }
        if (same >= 0)
            index = same;
        if (index >= 0) {
            call(FWin.SelectTarget, index);
            return;
        }
    }
    if (FRemoteProfiles.size() == 1) {
        bool doConnect = false;
        // A single candidate with the known key is connected without asking. Another one is put to
        // the user while a profile identifier is still stored; after a reset that identifier is
        // empty and the candidate is connected directly.
        if (GetProfileTextPart(FRemoteProfiles[0].ProfileText, 1) == currentKey)
            doConnect = true;
        else if (!current.ProfileIdentifier.isEmpty() &&
                 FRemoteProfiles[0].ProfileIdentifier != current.ProfileIdentifier)
            doConnect = confirmOkCancel(TetherText::NewCandidate, MsgType::Information);
        else if (current.ProfileIdentifier.isEmpty())
            doConnect = true;
        if (doConnect) {
            call(FWin.SelectTarget, 0);
            log(TetherText::Connecting);
            DoConnect(0, false);
        }
    } else if (FRemoteProfiles.size() > 1) {
        // With several candidates none is chosen automatically: the selection is cleared and the
        // user is asked to pick.
        call(FWin.SelectTarget, -1);
        ShowSelectMessage();
    }
}

void TTetheringCommon::ShowSelectMessage()
{
    if (FShowSelectMessage)
        return;
    // The flag stays set until the message has returned, so repeated refreshes do not pile up
    // messages. Showing it queued lets the refresh finish first.
    FShowSelectMessage = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            showMessage(TetherText::ChooseOne, MsgType::Information);
            FShowSelectMessage = false;
        },
        Qt::QueuedConnection);
}

void TTetheringCommon::DoConnect(int index, bool inForceConnect)
{
    if (FTerminating || index < 0 || index >= FRemoteProfiles.size())
        return;
    // A copy, since connecting can raise events that rebuild FRemoteProfiles.
    const TTetherProfileInfo target = FRemoteProfiles[index];
    // The stored profile is normally not connected a second time. A reconnect has to force it,
    // because ProfileInfo still names the peer after a disconnect.
    if (!inForceConnect && target.ProfileIdentifier == ProfileInfo().ProfileIdentifier)
        return;
    try {
        if (ConnectProfile(target)) {
            log(TetherText::ConnectedHere);
            SetConnectedProfile(target);
        } else {
            log(TetherText::CannotConnect);
            // A refused connection starts a whole new search, whereas an exception is only shown
            // and leaves the state as it is.
            RefindTethering(true);
        }
    } catch (const std::exception& e) {
        call(FWin.ShowException, QString::fromUtf8(e.what()));
    }
}

void TTetheringCommon::DoDisConnect()
{
    // The keep-alive stops before the peer is let go. The state is not changed here; that follows
    // in ProfileDisconnect when the profile reports it.
    TmLive.stop();
    try {
        FTetheringAppProfile.Disconnect(ProfileInfo());
    } catch (...) {
    }
}

// ---- keep-alive

void TTetheringCommon::TmLiveTimer()
{
    // A running transfer makes the keep-alive unnecessary, and such a tick does not use up the
    // omit count.
    if (SendReceiving())
        return;
    {
        // Test and decrement share one lock, so a count set from elsewhere is not lost between
        // them. A count of 3 skips three ticks, and the fourth, 80 s after the timer started,
        // sends again.
        QWriteLocker l(&FSyncTmLiveOmitCount);
        if (FTmLiveOmitCount >= 1) {
            --FTmLiveOmitCount;
            return;
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            try {
                FTetheringAppProfile.RunRemoteActionAsync(ProfileInfo(), RemoteLiveAction);
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}

void TTetheringCommon::RemoteActionEnd(const QString& actionName, bool ok)
{
    if (FTerminating)
        return;
    if (actionName == RemoteLiveAction) {
        if (ok) {
            FHasCommErr = false;
        } else {
            // One failed keep-alive is tolerated; the second in a row requests a new search. A
            // success in between, or a new search round, clears FHasCommErr.
            if (FHasCommErr && ActEnabledChecked())
                setNeedStartSearch(true);
            FHasCommErr = true;
        }
        return;
    }
    if (!ok)
        log(TetherText::ErrorPrefix + actionName);
}

void TTetheringCommon::ActRemoteLiveExecute()
{
    // Lights the live sign for 500 ms. Another keep-alive within that time restarts the timer and
    // so prolongs it.
    call(FWin.ShowLive, true);
    TmLiveOff.start();
}

void TTetheringCommon::TmLiveOffTimer()
{
    TmLiveOff.stop();
    call(FWin.ShowLive, false);
}

bool TTetheringCommon::CheckVersion()
{
    const TTetherResource* r = FTetheringAppProfile.FindResource(SyncVersionResource);
    // Until the peer's value has arrived the version counts as unknown, kept as -1, and the check
    // fails. After that 2 or lower passes and 3 does not.
    if (!r || !r->HasValue) {
        FSmSyncVersion = -1;
        return false;
    }
    FSmSyncVersion = int(r->IntValue);
    return FSmSyncVersion <= 2;
}

void TTetheringCommon::GetIpAddresse()
{
    call(FWin.ClearAddressList);
    // Lists the IPv4 addresses of this machine for the window; the loopback address is not
    // filtered out.
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isNull())
            call(FWin.AddAddress, a.toString());
}

}  // namespace zk::tether
