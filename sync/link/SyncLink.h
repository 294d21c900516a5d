#pragma once
// The sync program's exchanges over the phone link: the conversation items
// the PC publishes and mirrors, the requests to the phone, the streams it
// sends back, and the five link exchanges (start the phone's book from a PC
// book, merge the phone's book and send the result back, open the phone's
// book on the PC and write it back, save the phone's book as a backup file,
// send a backup file to the phone). The window plugs in here: it calls the
// Act... operations from its actions, shows what the signals and the
// progress say, and runs OnApplicationIdle of the link from its idle timer.
//
// A stream from the phone is taken only as the answer to the request
// outstanding; the exchange a request belongs to is remembered with it, so
// a late or repeated stream cannot run an exchange's second half again.
#include "SyncData.h"
#include "TetheringCommon.h"

#include <QObject>
#include <QStringList>

namespace SyncLinkText {
inline const QString Requesting = QStringLiteral("データ要求中");
inline const QString Receiving = QStringLiteral("データ受信中");
inline const QString Received = QStringLiteral("データを受信しました");
inline const QString ReceivedStatus = QStringLiteral("データを受信しました。");
inline const QString Empty = QStringLiteral("空のデータ");
inline const QString EmptyReceived = QStringLiteral("空のデータが受信されました。\r\n接続し直してみてください。");
inline const QString ReceiveFailed = QStringLiteral("受信失敗");
inline const QString LinkLost = QStringLiteral("スマホとの通信が途中で切れたため、データを受信できませんでした。");
inline const QString AnswerLate = QStringLiteral("スマホからの応答が時間内になかったため、データを受信できませんでした。");
inline const QString NoPhoneData = QStringLiteral("スマホにデータがありません。");
inline const QString SendPcBook = QStringLiteral("パソコンの家計簿をスマホに送ります。\r\nよろしいですか？\r\n");
inline const QString MergeAsk = QStringLiteral("スマホの家計簿をパソコンの家計簿に統合します。\r\nよろしいですか？");
inline const QString SameName = QStringLiteral("すでに同じ名前の家計簿があります。\r\n\r\n");
inline const QString Overwrite = QStringLiteral("上書きしてますか？");
inline const QString OtherNameCaption = QStringLiteral("家計簿名");
inline const QString OtherNamePrompt = QStringLiteral("異なる家計簿名を指定してください。");
inline const QString Sending = QStringLiteral("スマホへ送信中");
inline const QString Sent = QStringLiteral("送信しました。");
inline const QString SentStatus = QStringLiteral("送信しました");
inline const QString SendFailed = QStringLiteral("スマホへの転送に失敗しました。");
inline const QString Finished = QStringLiteral("終了しました");
inline const QString FinishedInfo = QStringLiteral("終了しました。");
inline const QString MakeStart = QStringLiteral("スマホデータ作成開始");
inline const QString ReplaceMerged = QStringLiteral("スマホ内のデータを統合済みのデータで入れ替えます。\r\nよろしいですか？");
inline const QString ReplaceMade = QStringLiteral("スマホ内のデータを作成したデータで入れ替えます。\r\nよろしいですか？");
inline const QString BackingUp = QStringLiteral("スマホデータのバックアップ中");
inline const QString SendBack = QStringLiteral("ずみか君で編集したデータをスマホへ送り返しますか？");
inline const QString VersionMismatch =
    QStringLiteral("アプリのバージョンが一致しないので同期はできません。\r\nPC版、スマホ版とも最新のバージョンにしてください、");
}  // namespace SyncLinkText

// The conversation items.
namespace SyncLinkItems {
inline const QString DataList = QStringLiteral("DataList");
inline const QString CurrentDataName = QStringLiteral("CurrentDataName");
inline const QString DataName = QStringLiteral("DataName");
inline const QString ActRemoteSend = QStringLiteral("ActRemoteSend");
inline const QString ActRemoteSendCurent = QStringLiteral("ActRemoteSendCurent");
inline const QString ActRemoteTimerStop = QStringLiteral("ActRemoteTimerStop");
inline const QString ActRemoteTimerStart = QStringLiteral("ActRemoteTimerStart");
inline const QString ErrorHint = QStringLiteral("エラー");
}  // namespace SyncLinkItems

// What the link half needs of the window beyond the progress and the
// exchanges' hooks.
struct TSyncLinkHooks {
    std::function<void(const QString&)> AddLog;
    // The main actions back to normal and the normal cursor.
    std::function<void()> ActionListNormal;
    // Another name for the phone's book ("家計簿名"); false on cancel.
    std::function<bool(QString& ioName)> AskOtherName;
    // The PC book of an exchange (the window's book chooser); empty: none.
    std::function<QString()> SelectKakeibo;
    // The file dialogs; empty: cancelled.
    std::function<QString(const QString& proposedName)> AskSaveFile;
    std::function<QString()> AskOpenFile;
};

class TSyncLink : public QObject {
    Q_OBJECT
public:
    TSyncLink(TSyncData& sync, ISyncProgress& progress, zk::tether::TTetheringCommon& link,
              zk::tether::TTetheringAppProfile& profile, TSyncLinkHooks hooks, QObject* parent = nullptr);
    // Deletes the phone book of the last direct open.
    ~TSyncLink() override;

    // The phone's book list, current book and version.
    QStringList DataList() const { return FDataList; }
    bool VersionOk() const { return FVersionOk; }
    void LoadDataList();
    QString GetCurrentDataName() const;
    // Run by the window when a phone connects (ShowConnectedProfile).
    void PhoneConnected();
    // Whether the exchange actions may run now.
    bool ExchangesEnabled() const;
    QString SmDirectDBFileName() const { return FSmDirectDBFileName; }

    bool CheckSameDataName(QString& name, bool& overwrite);
    void CallRemoteSend(const QString& dataName);

    // The exchanges; books and files come from the hooks.
    void ActNewPcToSm();
    void ActMerge();
    void ActReceiveDirectOpen();
    void ActSendDirectData();
    void ActReceiveFileSave();
    void ActSendLoadFile();

    // The transfers.
    bool ReceiveDataToStream(const zk::tether::TTetherReceived& item);
    void AfterReceiveData(TSyncMode mode);
    bool NewPcToSendSm(const QString& dataName, TSyncMode mode, TOdsVersion odsVersion);
    bool MakeAndSendChildData(const QString& pcDataName, bool& cancelled, TOdsVersion odsVersion, TSyncMode mode,
                              const QString& dbTerminalId, const QString& childDBId, const QString& smDataName);
    bool SendDBFileToSm(const QString& dataName, const QString& fileName, TSyncMode mode);
    bool SendTempFileData(TSyncMode mode, const QString& dbFileName);
    bool SendBackupFileToSm(const QString& fileName);

    // The mode of the request outstanding (smNon: none).
    TSyncMode PendingMode() const { return FPendingMode; }
    // Whether the PC waits for the phone's answer to its request.
    bool AwaitingAnswer() const;
    // The link to the phone went away: a request still waiting for its
    // answer ends (nothing received is used) with the message.
    void LinkLost();

signals:
    void DataListChanged();
    // A text from the phone, shown as plain text.
    void PhoneMessage(const QString& text, bool isError);
    void ExchangeEnded();

private:
    void onReceived(const zk::tether::TTetherReceived& item);
    void onReceiveData(const zk::tether::TTetherReceived& item);
    void actionListNormal();
    // The request outstanding ends unanswered (nothing received is used),
    // with the message.
    void endUnanswered(const QString& message);
    void remoteTimer(bool start);
    void mergeReceivedLink(const QByteArray& stream);
    QString directSmOpen(const QByteArray& stream);
    // Deletes the phone book of the last direct open and forgets it.
    void forgetDirectOpen();

    TSyncData& FSync;
    ISyncProgress& FProgress;
    zk::tether::TTetheringCommon& FLink;
    zk::tether::TTetheringAppProfile& FProfile;
    TSyncLinkHooks FHooks;
    QStringList FDataList;
    bool FVersionOk = false;
    QString FSelectedName;
    QString FSaveFileName;
    QString FSendFileName;
    QString FSmDirectDBFileName;
    zk::tether::TTetherProfileInfo FStreamProfile;
    TSyncMode FPendingMode = smNon;
    bool FHaveOwnCopy = false;  // the receive buffer holds the phone's copy for this exchange
};
