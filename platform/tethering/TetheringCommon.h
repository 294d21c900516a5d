#pragma once
// Keeps the sync program linked to one phone: makes the PC reachable, pairs
// only with the phone edition's manager (and only with a phone the user
// approved), lists the phone profiles that can be connected, connects to one
// (by itself where it can), watches the link with a keep-alive and searches
// again when it breaks. Owns the connection state the window shows and that
// every exchange checks. The phone's side (child) differs where noted.
//
// Runs on the main thread; the fields shared with the link's events are
// guarded one lock per field, never two at once. Clock, timers' ticks and
// the candidate wait are open to tests.
#include "TetherManager.h"

#include <QDateTime>
#include <QReadWriteLock>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace zk::tether {

enum TConnectState : quint8 { csNon = 0, csSearching = 1, csFoundManeger = 2, csConnectedProfile = 3 };

namespace TetherText {
inline const QString Timeout = QStringLiteral("タイムアウト");
inline const QString Searching = QStringLiteral("通信相手を検索中");
inline const QString EndManagers = QStringLiteral("TetheringManagerEndManagersDiscovery");
inline const QString Found = QStringLiteral("通信相手が検出されました");
inline const QString NotFound = QStringLiteral("通信相手が見つかりません");
inline const QString Requesting = QStringLiteral("通信要求中 ");
inline const QString GotCandidates = QStringLiteral("接続候補を取得しました");
inline const QString PairedFromPeer = QStringLiteral("通信が確立しました（相手から）");
inline const QString PairedFromHere = QStringLiteral("通信が確立しました（こちらから）");
inline const QString UnpairReceived = QStringLiteral("接続解除要求を受信しました");
inline const QString PeerDown = QStringLiteral("通信相手がダウンしました");
inline const QString EndAutoConnect = QStringLiteral("EndAutoConnect");
inline const QString CommError = QStringLiteral("通信エラーが発生しました (C)");
inline const QString ManagerError = QStringLiteral("マネージャエラー");
inline const QString ConnectedHere = QStringLiteral("接続しました（こちらから）");
inline const QString ConnectedPeer = QStringLiteral("接続しました（相手から）");
inline const QString Disconnected = QStringLiteral("切断しました");
inline const QString ProfileUpdate = QStringLiteral("RemoteProfileUpdate");
inline const QString NoCandidates = QStringLiteral("接続候補が見つかりません");
inline const QString Candidates = QStringLiteral("接続候補が見つかりました");
inline const QString Reconnect = QStringLiteral("再接続します");
inline const QString Connecting = QStringLiteral("接続します");
inline const QString CannotConnect = QStringLiteral("接続できません");
inline const QString NewCandidate = QStringLiteral("新しい接続先が見つかりました。\r\n接続し直しますか？");
inline const QString ChooseOne = QStringLiteral("接続先を選択して接続をクリックしてください。");
inline const QString ErrorPrefix = QStringLiteral("Error:");
inline const QString ApproveQuestion =
    QStringLiteral("新しいスマホ「%1」から接続の要求があります。\r\n\r\n確認コード：%2\r\n\r\n"
                   "スマホに同じ確認コードが表示されている場合だけ「はい」を押してください。\r\n接続を許可しますか？");
}  // namespace TetherText

inline const QString RemoteLiveAction = QStringLiteral("ActRemoteLive");
inline const QString SyncVersionResource = QStringLiteral("SyncVersion");

// What the link asks of its window.
struct TTetherWindow {
    std::function<void()> ShowConnectState;
    std::function<void(const TTetherProfileInfo&)> ShowConnectedProfile;
    std::function<void(const QStringList& names)> SetLsbTarget;
    std::function<void(bool)> ShowLive;
    std::function<void()> ClearStatusBar;
    std::function<void()> ClearTargetList;
    std::function<void(int index)> SelectTarget;  // -1: none
    std::function<void()> ClearAddressList;
    std::function<void(const QString&)> AddAddress;
    // The switch action enabled and executed (it turns the link off).
    std::function<void()> ExecuteSwitch;
    std::function<void(bool)> SetSwitchEnabled;
    std::function<void(bool)> SetWaitCursor;
    std::function<void(const QString&)> ShowException;
};

class TTetheringCommon : public QObject {
    Q_OBJECT
public:
    TTetheringCommon(bool isParent, TTetheringManager& manager, TTetheringAppProfile& profile, TTetherWindow window,
                     QObject* parent = nullptr);
    ~TTetheringCommon() override;

    void OnClose();
    void OnApplicationIdle();
    void StartSearch();
    void EndSearch(bool inClear);
    void RefindTethering(bool inReset);
    void CheckStartTimer();
    void DoConnect(int index, bool inForceConnect);
    void DoDisConnect();
    void GetIpAddresse();
    void ActRemoteLiveExecute();
    bool CheckVersion();
    void ShowConnectState();
    void TmLive_Reset() { SetTmLiveOmitCount(1); }
    void TmLive_Sleep() { SetTmLiveOmitCount(5); }
    void TmLive_Off() { SetTmLiveOmitCount(30); }
    void RefreshList();
    void AutoConnectCandidate();

    TConnectState ConnectState() const;
    void SetConnectState(TConnectState s);
    TTetherProfileInfo ProfileInfo() const;
    void SetProfileInfo(const TTetherProfileInfo& p);
    bool ActEnabledChecked() const;
    void SetActEnabledChecked(bool v);
    bool SendReceiving() const;
    void SetSendReceiving(bool v);
    int TmLiveOmitCount() const;
    void SetTmLiveOmitCount(int v);
    QString AllowedAdapters() const { return FAllowedAdapters; }
    void SetAllowedAdapters(const QString& a) { FAllowedAdapters = a; }
    int SmSyncVersion() const { return FSmSyncVersion; }
    std::function<void(const QString&)> ProfileLog;
    const QList<TTetherProfileInfo>& RemoteProfiles() const { return FRemoteProfiles; }

    // Once set, every event is ignored (the program is terminating).
    void SetTerminating() { FTerminating = true; }

    // Test seams: the clock, the candidate wait (default: 4 s on the thread
    // pool, then queued to this thread), the connect call, the timers.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    std::function<void(std::function<void()>)> WaitThenRun;
    std::function<bool(const TTetherProfileInfo&)> ConnectProfile;
    QTimer TmTethering;
    QTimer TmLive;
    QTimer TmLiveOff;
    void TmTetheringTimer();
    void TmLiveTimer();
    void TmLiveOffTimer();
    void RemoteActionEnd(const QString& actionName, bool ok);
    bool NeedStartSearch() const;
    bool NeedRefreshList() const;

    // The manager's and profile's events (bound at creation).
    void ManagerNewManager(const TTetherManagerInfo& info);
    void ManagerEndManagersDiscovery();
    void ManagerEndProfilesDiscovery();
    void ManagerPaired(bool fromPeer);
    void ManagerUnPair(const TTetherManagerInfo& info);
    void ManagerRemoteShutdown(const QString& managerIdentifier);
    void ManagerCommError();
    void ProfileAfterConnect(const TTetherProfileInfo& info);
    void ProfileDisconnect(const TTetherProfileInfo& info);

private:
    void ResetTethering(bool restart);
    void DoSetConnectState(TConnectState value);
    void SetConnectedProfile(const TTetherProfileInfo& profile);
    void MergeRemoteProfiles();
    void ShowSelectMessage();
    void log(const QString& t) const;
    void setNeedStartSearch(bool v);
    void setNeedRefreshList(bool v);

    TTetheringManager& FTetheringManager;
    TTetheringAppProfile& FTetheringAppProfile;
    TTetherWindow FWin;
    bool FIsParent;
    TConnectState FConnectState = csNon;
    TTetherProfileInfo FProfileInfo;
    bool FNeedStartSearch = false;
    bool FNeedRefreshList = false;
    bool FActEnabledChecked = false;
    bool FSendReceiving = false;
    int FTmLiveOmitCount = 0;
    bool FHasCommErr = false;
    QList<TTetherProfileInfo> FRemoteProfiles;
    QDateTime FSearchStartTime;
    int FTimerCountMng = 0;
    QString FAllowedAdapters;
    bool FShowSelectMessage = false;
    int FSmSyncVersion = -1;
    bool FTerminating = false;
    bool FPairQuestionOpen = false;
    mutable QReadWriteLock FSyncState, FSyncProf, FSyncEnabled, FSyncNeedStartSearch, FSyncNeedRefreshList,
        FSyncSendReceiving, FSyncTmLiveOmitCount;
};

}  // namespace zk::tether
