#pragma once
// The link half of the sync program's window: owns the link (manager, app
// profile, TTetheringCommon) and the exchanges over it (TSyncLink), binds
// the window's link widgets and actions, shows the link's state, and hands
// the window's state (which actions may run) the link's answers.
//
// A phone that drops while the PC waits for its book ends the exchange:
// nothing is merged or saved, the message says so and the actions come
// back; the link searches again on its own.
#include "SyncLink.h"
#include "SyncLinkHalf.h"

#include <QObject>
#include <QTimer>

#include <memory>

class TFoSyncMain;

namespace SyncLinkWindowText {
inline const QString SwitchOn = QStringLiteral("通信開始");
inline const QString SwitchOff = QStringLiteral("通信終了");
inline const QString Connect = QStringLiteral("接続");
inline const QString Disconnect = QStringLiteral("切断");
inline const QString Searching = QStringLiteral("サーチ中");
inline const QString Waiting = QStringLiteral("接続待機中");
inline const QString Operating = QStringLiteral("操作中のスマホ：\r\n ");
inline const QString Starting = QStringLiteral("通信を開始します");
inline const QString Preparing = QStringLiteral("通信準備中");
inline const QString Ended = QStringLiteral("通信終了");
inline const QString NoNetwork = QStringLiteral("ネットワークが見つかりません。\r\nネットワーク接続を確認してください。");
inline const QString ManyNetworks = QStringLiteral(
    "複数のネットワークが検出されました。\r\nスマホと異なるネットワークのネットワークアダプタは無効にしてください。");
inline const QString Network = QStringLiteral("Network");
}  // namespace SyncLinkWindowText

class TSyncLinkWindow : public QObject, public ISyncLinkHalf {
    Q_OBJECT
public:
    // The link's settings (addresses, ports, limits, the identity and pin
    // files) and this installation's identity.
    TSyncLinkWindow(zk::tether::TTetherSettings settings, zk::tether::TTetherIdentity identity);
    ~TSyncLinkWindow() override;

    // Set before AttachLink. The adapters the link may use, one entry
    // "Network" per usable IPv4 adapter (default: the machine's, and the
    // loopback when the link is bound there).
    std::function<QStringList()> AdapterLister;
    // Another name for the phone's book; false on cancel (default: an input box).
    std::function<bool(QString& ioName)> AskOtherName;

    // ISyncLinkHalf
    void Attach(TFoSyncMain& window) override;
    bool ManagerEnabled() const override;
    bool LinkIdle() const override;
    bool Connected() const override;
    bool VersionOk() const override;
    QString SmDirectDBFileName() const override;
    void Close() override;

    void LoadAdapterList();
    void ShowConnectState();
    void ShowConnectedProfile(const zk::tether::TTetherProfileInfo& profile);

    zk::tether::TTetheringManager& Manager() { return *FManager; }
    zk::tether::TTetheringAppProfile& Profile() { return *FProfile; }
    zk::tether::TTetheringCommon& Tether() { return *FTether; }
    TSyncLink& Exchanges() { return *FSyncLink; }

private:
    void ActEnabledExecute();
    void ActConnectExecute();
    void ActRefreshExecute();
    void runExchange(void (TSyncLink::*act)());
    void showDataName();
    void checkLinkLost();

    zk::tether::TTetherSettings FSettings;
    std::unique_ptr<zk::tether::TTetheringManager> FManager;
    std::unique_ptr<zk::tether::TTetheringAppProfile> FProfile;
    std::unique_ptr<zk::tether::TTetheringCommon> FTether;
    std::unique_ptr<TSyncLink> FSyncLink;
    TFoSyncMain* FWindow = nullptr;
    QTimer FIdle;
    bool FTerminating = false;
    bool FLostCheckQueued = false;
    int FWaitDepth = 0;
};

// The link's settings of this installation: the defaults, the identity and
// pin files in the user's own configuration folder.
zk::tether::TTetherSettings SyncLinkDefaultSettings();
