/*
 * Runs the exchanges of books between the PC and a phone over a tethering link. A user operation
 * stores its names and mode in FSync and the fields here, then either sends at once or calls
 * CallRemoteSend, which records the mode in FPendingMode. The answer arrives in onReceived, is
 * kept in FSync.FReceive, and AfterReceiveData runs the second half chosen by that mode. With
 * FPendingMode at smNon an arriving item is dropped. The paths that end a request also reset the
 * wait and busy state, restart the phone's timer and emit ExchangeEnded.
 */
#include "SyncLink.h"

#include "FmxBackup.h"
#include "Prompt.h"
#include "StreamFile.h"
#include "SyncFiles.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

using namespace zk::tether;

namespace syncLinkDetail {
// Lets the window leave a hook unset: an empty std::function is skipped, where invoking it would
// throw bad_function_call.
template <typename F, typename... A>
void call(const F& f, A&&... a)
{
    if (f)
        f(std::forward<A>(a)...);
}
// Runs the given function when the scope is left, by return or by exception. The function must not
// be empty or throw, since an exception leaving a destructor ends the program. Whatever it
// captures by reference has to be declared before the guard, so that it is destroyed after it.
class SyncLinkFinally {
public:
    explicit SyncLinkFinally(std::function<void()> f) : FF(std::move(f)) {}
    ~SyncLinkFinally() { FF(); }

private:
    std::function<void()> FF;
};
void showException(const std::exception& e) { zk::showError(QString::fromUtf8(e.what())); }
}  // namespace syncLinkDetail
using syncLinkDetail::call;
using syncLinkDetail::SyncLinkFinally;

TSyncLink::~TSyncLink()
{
    forgetDirectOpen();
}

// Publishes the items and wires the profile's signals, after which the exchanges are driven by
// what the phone sends. The handlers capture this and use the references, so link, profile and
// sync have to outlive the object's use. Resources are accepted only while the link is in the
// csConnectedProfile state.
TSyncLink::TSyncLink(TSyncData& sync, ISyncProgress& progress, TTetheringCommon& link, TTetheringAppProfile& profile,
                     TSyncLinkHooks hooks, QObject* parent)
    : QObject(parent), FSync(sync), FProgress(progress), FLink(link), FProfile(profile), FHooks(std::move(hooks))
{
    FProfile.AddResource(SyncLinkItems::DataList, TResType::Stream, TResKind::Mirror);
    FProfile.AddResource(SyncLinkItems::CurrentDataName, TResType::String, TResKind::Mirror);
    FProfile.AddResource(SyncLinkItems::DataName, TResType::String, TResKind::Shared);
    FProfile.AddAction(RemoteLiveAction, [this](quint64) { FLink.ActRemoteLiveExecute(); });
    FProfile.OnAcceptResource = [this](const TTetherProfileInfo&) {
        return FLink.ConnectState() == csConnectedProfile;
    };
    connect(&FProfile, &TTetheringAppProfile::ResourceReceived, this, &TSyncLink::onReceived);
    connect(&FProfile, &TTetheringAppProfile::ResourceUpdated, this, [this](const QString& name) {
        if (name == SyncLinkItems::DataList) {
            LoadDataList();
            emit DataListChanged();
        }
    });
    // The name test matters because remoteTimer runs remote actions too: a timer action that fails
    // must not end an exchange that is still waiting for its book.
    connect(&FProfile, &TTetheringAppProfile::ASyncRemoteActionEnd, this, [this](const QString& name, quint64, bool ok) {
        // A request the phone could not take ends the exchange.
        if (!ok && (name == SyncLinkItems::ActRemoteSend || name == SyncLinkItems::ActRemoteSendCurent) &&
            FPendingMode != smNon) {
            FPendingMode = smNon;
            FProgress.SetStatusText({});
            actionListNormal();
            remoteTimer(true);
            emit ExchangeEnded();
        }
    });
    // A phone that took the request but never sends its book: the layer
    // has given up on the answer (and drops it if it still comes).
    connect(&FProfile, &TTetheringAppProfile::AnswerTimedOut, this, [this](quint64) {
        // With no request pending there is nothing to end, so a late timeout shows no message.
        if (FPendingMode != smNon)
            endUnanswered(SyncLinkText::AnswerLate);
    });
}

// Common end of an exchange. Wait and busy are cleared here together, so a path that set either of
// them must reach this call or the window stays blocked.
void TSyncLink::actionListNormal()
{
    FLink.TmLive_Reset();
    call(FHooks.ActionListNormal);
    FSync.setWait(false);
    FSync.setBusy(false);
}

// CallRemoteSend stops the phone's timer before its request, and the paths that end the request
// start it again. A new way out of a request has to do the same.
void TSyncLink::remoteTimer(bool start)
{
    FProfile.RunRemoteActionAsync(FLink.ProfileInfo(),
                                  start ? SyncLinkItems::ActRemoteTimerStart : SyncLinkItems::ActRemoteTimerStop);
}

void TSyncLink::LoadDataList()
{
    // Stays false while the list is rebuilt and is decided last by CheckVersion, so
    // ExchangesEnabled never goes by an older result in between.
    FVersionOk = false;
    FDataList.clear();
    if (const TTetherResource* r = FProfile.FindResource(SyncLinkItems::DataList); r && r->HasValue) {
        const QStringList lines = QString::fromUtf8(r->StreamValue).split(QRegularExpression(QStringLiteral("\r?\n")));
        for (const QString& line : lines) {
            if (line.isEmpty())
                continue;
            // Only the part before the first equals sign is the name: "Home=123" gives "Home", and
            // a line without the sign is taken whole.
            const int eq = line.indexOf(QLatin1Char('='));
            FDataList << (eq < 0 ? line : line.left(eq));
        }
    }
    FVersionOk = FLink.CheckVersion();
}

// An empty result means that no value has arrived or that the phone has no current book. The
// operations that need the phone's book treat both as no data.
QString TSyncLink::GetCurrentDataName() const
{
    const TTetherResource* r = FProfile.FindResource(SyncLinkItems::CurrentDataName);
    return r && r->HasValue ? r->TextValue : QString();
}

void TSyncLink::PhoneConnected()
{
    LoadDataList();
    if (!FVersionOk)
        zk::showMessage(SyncLinkText::VersionMismatch, zk::MsgType::Warning);
}

// FVersionOk is as old as the last LoadDataList, while the connection state is read at the moment
// of the call.
bool TSyncLink::ExchangesEnabled() const { return FVersionOk && FLink.ConnectState() == csConnectedProfile; }

// Settles the name a book gets on the phone. It returns true with overwrite false for a free name,
// and true with overwrite true when the user agrees to replace, in which case name is unchanged.
// It returns false when the user gives up. Callers rely on the unchanged name when they request
// the book to be replaced.
bool TSyncLink::CheckSameDataName(QString& name, bool& overwrite)
{
    LoadDataList();
    overwrite = false;
    if (!FDataList.contains(name))
        return true;
    const QString q = SyncLinkText::SameName + name + QStringLiteral("\r\n\r\n") + SyncLinkText::Overwrite +
                      QStringLiteral("\r\n");
    if (zk::prompt().ask(q, zk::MsgType::Warning, {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::No) ==
        zk::MsgButton::Yes) {
        overwrite = true;
        return true;
    }
    // Asks until the name is free: with "A" and "B" on the phone, answering "B" asks again and "C"
    // ends the loop. A missing hook counts as a cancel.
    for (;;) {
        if (!FHooks.AskOtherName || !FHooks.AskOtherName(name))
            return false;
        if (!FDataList.contains(name))
            return true;
    }
}

// First half of an exchange that needs the phone's book. FSync.FSyncMode has to be set before the
// call, because it is copied to FPendingMode here and later selects the second half. An empty name
// asks for the phone's current book.
void TSyncLink::CallRemoteSend(const QString& dataName)
{
    FLink.TmLive_Sleep();
    // Data of an earlier exchange goes first, including the file of the last direct open.
    // FHaveOwnCopy then stays false until this request is answered, which keeps an old stream out
    // of the backup.
    FSync.ClearReceiveData();
    forgetDirectOpen();
    FHaveOwnCopy = false;
    FSync.setWait(true);
    FProgress.SetStatusText(SyncLinkText::Requesting);
    FProgress.ProcessMessages();
    remoteTimer(false);
    // Set before the action is started, so that the name is already published when the phone is
    // asked to send.
    FProfile.SetResourceValue(SyncLinkItems::DataName, dataName);
    FSync.setBusy(true);
    // Recorded before the request goes out, since the failure handler and onReceived both ignore
    // events while the mode is smNon.
    FPendingMode = FSync.SyncMode();
    FProfile.RunRemoteActionAsync(FLink.ProfileInfo(),
                                  dataName.isEmpty() ? SyncLinkItems::ActRemoteSendCurent : SyncLinkItems::ActRemoteSend,
                                  true);
}

bool TSyncLink::AwaitingAnswer() const { return FPendingMode != smNon && FProfile.AwaitedRequest() != 0; }

void TSyncLink::LinkLost()
{
    if (AwaitingAnswer())
        endUnanswered(SyncLinkText::LinkLost);
}

// Ends a request that got no answer, after a timeout or a lost link. The mode and the awaited
// request are cleared before the message is shown, so an item that arrives while the dialog is
// open finds nothing pending and is dropped.
void TSyncLink::endUnanswered(const QString& message)
{
    FPendingMode = smNon;
    FProfile.ClearAwaitedRequest();
    FSync.ClearReceiveData();
    FHaveOwnCopy = false;
    FProgress.SetStatusText(SyncLinkText::ReceiveFailed);
    actionListNormal();
    remoteTimer(true);
    zk::showError(message);
    emit ExchangeEnded();
}

// ---- what the phone sends

void TSyncLink::onReceived(const TTetherReceived& item)
{
    // Taken and cleared at once, so one request is answered by one item. A second item that
    // arrives while the text message below is open returns early.
    const TSyncMode mode = FPendingMode;
    FPendingMode = smNon;
    if (mode == smNon)
        return;  // the layer hands on answers only; nothing is outstanding here
    FLink.SetSendReceiving(true);
    SyncLinkFinally clear([this] { FLink.SetSendReceiving(false); });
    // A text in place of a book is the phone's own message, with the hint telling errors from
    // information. It ends the exchange and no second half runs.
    if (item.IsText) {
        FSync.setWait(false);
        const bool isError = item.Hint == SyncLinkItems::ErrorHint;
        emit PhoneMessage(item.Text, isError);
        zk::showMessage(item.Text, isError ? zk::MsgType::Error : zk::MsgType::Information);
        actionListNormal();
        remoteTimer(true);
        emit ExchangeEnded();
        return;
    }
    // Put back because onReceiveData reads the mode from the field, then cleared once the second
    // half is over.
    FPendingMode = mode;
    onReceiveData(item);
    FPendingMode = smNon;
}

// Stores the stream, runs the second half and closes the exchange. AfterReceiveData reports its
// own exceptions and returns normally, so the catch here serves failures outside it. ExchangeEnded
// is emitted last, after the dialogs have been closed.
void TSyncLink::onReceiveData(const TTetherReceived& item)
{
    const TSyncMode mode = FPendingMode;
    FLink.TmLive_Sleep();
    FProgress.SetStatusText(SyncLinkText::Receiving);
    try {
        if (ReceiveDataToStream(item)) {
            call(FHooks.AddLog, SyncLinkText::Received);
            FProgress.SetStatusText(SyncLinkText::ReceivedStatus);
            FProgress.ProcessMessages();
            FSync.setWait(true);
            AfterReceiveData(mode);
            FSync.setWait(false);
            actionListNormal();
        } else {
            FProgress.SetStatusText(SyncLinkText::Empty);
            actionListNormal();
            zk::showError(SyncLinkText::EmptyReceived);
        }
    } catch (const std::exception& e) {
        syncLinkDetail::showException(e);
        FProgress.SetStatusText(SyncLinkText::ReceiveFailed);
        actionListNormal();
    }
    // After the answer was handled or failed alike.
    remoteTimer(true);
    emit ExchangeEnded();
}

// Replaces the receive buffer with the new stream and returns false if it is empty. Only a stream
// with content sets FHaveOwnCopy, which later allows the phone's copy to be backed up.
bool TSyncLink::ReceiveDataToStream(const TTetherReceived& item)
{
    FSync.ClearReceiveData();
    forgetDirectOpen();
    FStreamProfile = item.Profile;
    FSync.FReceive = item.Data;
    FHaveOwnCopy = !FSync.FReceive.isEmpty();
    return FHaveOwnCopy;
}

// Second half of an exchange, selected by the mode remembered with the request. A mode without a
// case does nothing. An exception is shown here and goes no further, so the caller still resets
// the actions and restarts the phone's timer.
void TSyncLink::AfterReceiveData(TSyncMode mode)
{
    FSync.setWait(true);
    SyncLinkFinally restore([this] { FSync.setWait(false); });
    try {
        switch (mode) {
        case smDirect:
            // The file name is kept for a later ActSendDirectData; it is empty if the stream could
            // not be unpacked.
            FSmDirectDBFileName = directSmOpen(FSync.FReceive);
            break;
        case smNewPcToSm:
            // The phone's old book was fetched only so that MakeAndSendChildData can back it up
            // before the new one replaces it.
            NewPcToSendSm(FSync.FDataName, smNewPcToSm, SyncVersionToOdsVersion(FSync.FSmSyncVersion));
            break;
        case smSaveFile:
            StreamFile::WriteWhole(FSaveFileName, FSync.FReceive, FSync.FWriteHook);
            FProgress.SetStatusText(SyncDataText::Saved);
            zk::showMessage(SyncDataText::SavedInfo);
            break;
        case smSendFile: {
            QBuffer copy(&FSync.FReceive);
            copy.open(QIODevice::ReadOnly);
            // The phone's copy goes to the backup before the chosen file is sent in its place.
            AutoBackupStream(copy, FSync.FDataName, true);
            SendBackupFileToSm(FSendFileName);
            break;
        }
        case smMerge:
            mergeReceivedLink(FSync.FReceive);
            break;
        case smMergeFromFile:
        case smFileDirect:
            FSync.AfterReceiveData(mode);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        FProgress.SetStatusText({});
        syncLinkDetail::showException(e);
    }
}

// ---- what the PC sends

bool TSyncLink::MakeAndSendChildData(const QString& pcDataName, bool& cancelled, TOdsVersion odsVersion,
                                     TSyncMode mode, const QString& dbTerminalId, const QString& childDBId,
                                     const QString& smDataName)
{
    cancelled = false;
    if (pcDataName.isEmpty())
        return false;
    // A merge asks in any case. Otherwise the question comes only when both names are equal: "A"
    // sent as "A" asks, "A" sent as "B" goes ahead.
    const QString* question = mode == smMerge ? &SyncLinkText::ReplaceMerged
                                              : (pcDataName == smDataName ? &SyncLinkText::ReplaceMade : nullptr);
    if (question && zk::prompt().ask(*question, zk::MsgType::Confirmation, {zk::MsgButton::Yes, zk::MsgButton::No},
                                     zk::MsgButton::Yes) == zk::MsgButton::No) {
        cancelled = true;
        return true;
    }
    FLink.SetTmLiveOmitCount(5);
    QString temp;
    // Declared after temp, so it runs while the string still exists. From here on every way out
    // deletes the temporary file and resets the live timer.
    SyncLinkFinally cleanup([&] {
        if (!temp.isEmpty())
            DeleteFileRetry(temp);
        FLink.TmLive_Reset();
    });
    temp = FSync.MakeChildData(pcDataName, childDBId, odsVersion, dbTerminalId);
    if (temp.isEmpty()) {
        zk::showError(SyncDataText::MakeFailed);
        return false;
    }
    // The phone's copy is kept only when it was received for this exchange,
    // so an older stream left in the buffer never rotates out a real
    // generation.
    if (pcDataName == smDataName && FHaveOwnCopy && !FSync.FReceive.isEmpty()) {
        FProgress.SetStatusText(SyncLinkText::BackingUp);
        QBuffer copy(&FSync.FReceive);
        copy.open(QIODevice::ReadOnly);
        AutoBackupStream(copy, smDataName, true);
    }
    if (!SendDBFileToSm(smDataName, temp, mode)) {
        zk::showError(SyncLinkText::SendFailed);
        return false;
    }
    return true;
}

// The PC book comes from FSelectedName, which has to be set beforehand; dataName is the name on
// the phone. The result is also true when the user declined to replace the data.
bool TSyncLink::NewPcToSendSm(const QString& dataName, TSyncMode mode, TOdsVersion odsVersion)
{
    FLink.TmLive_Reset();
    FProgress.SetStatusText(SyncLinkText::MakeStart);
    FProgress.ProcessMessages();
    FSync.setBusy(true);
    bool cancelled = false;
    bool ok = false;
    {
        // The inner block ends before the result is reported, so wait and busy are already cleared
        // when the closing dialog opens.
        SyncLinkFinally normal([this] { actionListNormal(); });
        ok = MakeAndSendChildData(FSelectedName, cancelled, odsVersion, mode, FmxBackupText::ParentTerminal, {},
                                  dataName);
    }
    if (ok && !cancelled) {
        FProgress.SetStatusText(SyncLinkText::Finished);
        zk::showMessage(SyncLinkText::FinishedInfo);
    } else {
        FProgress.SetStatusText({});
    }
    return ok;
}

// Packs the database file into a backup stream in memory and sends it with the mode's number as
// text. Exceptions become the error text and a false result. That text is shown here, and the
// callers add their own general message.
bool TSyncLink::SendDBFileToSm(const QString& dataName, const QString& fileName, TSyncMode mode)
{
    FProgress.SetStatusText(SyncLinkText::Sending);
    FSync.setWait(true);
    SyncLinkFinally restore([this] {
        FSync.setWait(false);
        FProgress.SetStatusText({});
    });
    QString error;
    bool ok = false;
    try {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        TFmxBackup::MakeBackupStream(FmxBackupText::ParentTerminal, dataName, fileName, buf, false);
        FLink.SetSendReceiving(true);
        SyncLinkFinally clear([this] { FLink.SetSendReceiving(false); });
        // Ends by the send time limit of the link when the phone stalls.
        ok = FProfile.SendStreamWait(FLink.ProfileInfo(), QString::number(int(mode)), buf.data(), &error);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (ok)
        call(FHooks.AddLog, SyncLinkText::Sent);
    else if (!error.isEmpty())
        zk::showError(error);
    return ok;
}

// Sends the file without a book name, as the direct exchange does when it returns the edited book.
bool TSyncLink::SendTempFileData(TSyncMode mode, const QString& dbFileName)
{
    const bool ok = SendDBFileToSm({}, dbFileName, mode);
    if (ok)
        zk::showMessage(SyncLinkText::Sent);
    else
        zk::showError(SyncLinkText::SendFailed);
    return ok;
}

// Sends a backup file byte for byte, without repacking it. The number sent along is that of
// smSaveFile, although the exchange on the PC is smSendFile. Each way out resets the actions, the
// exception path before its early return.
bool TSyncLink::SendBackupFileToSm(const QString& fileName)
{
    FSync.setBusy(true);
    FProgress.SetStatusText(SyncLinkText::Sending);
    FSync.setWait(true);
    bool ok = false;
    QString error;
    try {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly))
            throw zk::Exception(SyncLinkText::SendFailed);
        const QByteArray bytes = f.readAll();
        FLink.SetSendReceiving(true);
        SyncLinkFinally clear([this] { FLink.SetSendReceiving(false); });
        ok = FProfile.SendStreamWait(FLink.ProfileInfo(), QString::number(int(smSaveFile)), bytes, &error);
    } catch (const std::exception& e) {
        FSync.setWait(false);
        syncLinkDetail::showException(e);
        actionListNormal();
        return false;
    }
    FSync.setWait(false);
    FProgress.SetStatusText({});
    if (ok) {
        call(FHooks.AddLog, SyncLinkText::Sent);
        FProgress.SetStatusText(SyncLinkText::SentStatus);
        zk::showMessage(SyncLinkText::FinishedInfo);
    } else {
        zk::showError(SyncLinkText::SendFailed);
    }
    actionListNormal();
    return ok;
}

// ---- modes 1 and 5

void TSyncLink::forgetDirectOpen()
{
    // The phone book of the last direct open can no longer be written back:
    // it goes with its name.
    DeleteFileRetry(FSmDirectDBFileName);
    FSmDirectDBFileName.clear();
}

// Unpacks the phone's book into a temporary file and opens it on the PC. It returns the file's
// name, or an empty string if unpacking failed, after deleting what was written.
QString TSyncLink::directSmOpen(const QByteArray& stream)
{
    forgetDirectOpen();
    QString db = TSyncData::GetTempDBFileName(smDirect);
    try {
        FSync.UnZipSaveToFile(stream, db);
    } catch (const std::exception& e) {
        DeleteFileRetry(db);
        syncLinkDetail::showException(e);
        return {};
    }
    // The name is captured by value because db is a local variable, and a reference would dangle
    // if the callback ran after the return. Any answer but No sends the file back.
    FSync.DirectOpenKakeibo(db, [this, db] {
        if (zk::prompt().ask(SyncLinkText::SendBack, zk::MsgType::Confirmation, {zk::MsgButton::Yes, zk::MsgButton::No},
                             zk::MsgButton::Yes) != zk::MsgButton::No)
            SendTempFileData(smDirect, db);
    });
    return db;
}

// Merges the phone's book into the PC book and sends the result back. The user confirms the name
// read from the stream's header before anything is merged. The guard removes the temporary file on
// the early returns and on an exception.
void TSyncLink::mergeReceivedLink(const QByteArray& stream)
{
    FProgress.SetStatusText(SyncDataText::Merging);
    const QString temp = TSyncData::GetTempDBFileName(smMerge);
    SyncLinkFinally removeTemp([&temp] { DeleteFileRetry(temp); });
    const TBackupInfo header = FSync.UnZipSaveToFile(stream, temp);
    const QString q = QStringLiteral("家計簿名：") + header.DataName +
                      QStringLiteral("\r\n\r\nこのデータを統合してよろしいですか？");
    if (zk::prompt().ask(q, zk::MsgType::Information, {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::Yes) ==
        zk::MsgButton::No) {
        FProgress.SetStatusText({});
        zk::showMessage(SyncDataText::MergeCancelled, zk::MsgType::Warning);
        return;
    }
    QString childDBId, dataName, terminalId;
    int updateCount = 0, insertCount = 0;
    if (!FSync.DoMergeKakeibo(temp, header.RecDate, childDBId, dataName, updateCount, insertCount, terminalId)) {
        zk::showError(SyncDataText::MergeFailed);
        FProgress.SetStatusText({});
        return;
    }
    // Deleted here already, so that the unpacked copy does not lie around while the result is made
    // and sent.
    DeleteFileRetry(temp);
    FProgress.SetStatusText(QStringLiteral("追加: %1件 更新: %2件").arg(insertCount).arg(updateCount));
    FSelectedName = dataName;
    bool cancelled = false;
    // The same name is passed for the PC and the phone, so with FHaveOwnCopy set the received book
    // is backed up before the merged one replaces it.
    if (MakeAndSendChildData(dataName, cancelled, SyncVersionToOdsVersion(FSync.FSmSyncVersion), smMerge, terminalId,
                             childDBId, dataName)) {
        FProgress.SetStatusText(SyncLinkText::Finished);
        zk::showMessage(SyncLinkText::FinishedInfo);
    }
}

// ---- the exchanges started by the user

void TSyncLink::ActNewPcToSm()
{
    FLink.TmLive_Reset();
    FProgress.SetStatusText({});
    if (zk::prompt().ask(SyncLinkText::SendPcBook, zk::MsgType::Warning, {zk::MsgButton::Yes, zk::MsgButton::No},
                         zk::MsgButton::Yes) == zk::MsgButton::No)
        return;
    const QString pcBook = FHooks.SelectKakeibo ? FHooks.SelectKakeibo() : QString();
    if (pcBook.isEmpty())
        return;
    QString phoneName = pcBook;
    bool overwrite = false;
    if (!CheckSameDataName(phoneName, overwrite))
        return;
    FSelectedName = pcBook;
    FSync.FDataName = phoneName;
    FSync.FSyncMode = smNewPcToSm;
    FSync.FSmSyncVersion = FLink.SmSyncVersion();
    if (overwrite)
        CallRemoteSend(pcBook);
    else
        NewPcToSendSm(phoneName, smNewPcToSm, SyncVersionToOdsVersion(FSync.FSmSyncVersion));
}

void TSyncLink::ActMerge()
{
    FLink.TmLive_Reset();
    FProgress.SetStatusText({});
    FSync.FDataName = GetCurrentDataName();
    if (FSync.FDataName.isEmpty()) {
        zk::showError(SyncLinkText::NoPhoneData);
        return;
    }
    if (zk::prompt().ask(SyncLinkText::MergeAsk, zk::MsgType::Warning, {zk::MsgButton::Yes, zk::MsgButton::No},
                         zk::MsgButton::Yes) == zk::MsgButton::No)
        return;
    FSync.FSyncMode = smMerge;
    FSync.FSmSyncVersion = FLink.SmSyncVersion();
    CallRemoteSend(FSync.FDataName);
}

void TSyncLink::ActReceiveDirectOpen()
{
    FProgress.SetStatusText({});
    if (GetCurrentDataName().isEmpty()) {
        zk::showError(SyncLinkText::NoPhoneData);
        return;
    }
    FSync.FSyncMode = smDirect;
    FSync.FSmSyncVersion = FLink.SmSyncVersion();
    // The empty name requests the phone's current book, whichever that is.
    CallRemoteSend({});
}

void TSyncLink::ActSendDirectData()
{
    FProgress.SetStatusText({});
    FSync.FSmSyncVersion = -1;
    // No other exchange may start while the send waits for the phone.
    FSync.setBusy(true);
    // Clears busy after the send, whether it succeeded, failed or threw.
    SyncLinkFinally normal([this] { actionListNormal(); });
    SendTempFileData(smDirect, FSmDirectDBFileName);
}

void TSyncLink::ActReceiveFileSave()
{
    FProgress.SetStatusText({});
    const QString current = GetCurrentDataName();
    if (current.isEmpty()) {
        zk::showError(SyncLinkText::NoPhoneData);
        return;
    }
    const QString file = FHooks.AskSaveFile ? FHooks.AskSaveFile(current + QStringLiteral(".ibzbk")) : QString();
    if (file.isEmpty())
        return;
    FSync.FSyncMode = smSaveFile;
    // Remembered because the file is written only when the answer arrives, in the smSaveFile case.
    FSaveFileName = file;
    FSync.FDataName = current;
    CallRemoteSend(current);
}

// Reads the header first, so that the user sees what the file holds before it is sent; an
// unreadable file stops here. If the phone has a book of that name and it may be replaced, that
// book is fetched first and FSendFileName is sent from AfterReceiveData.
void TSyncLink::ActSendLoadFile()
{
    FProgress.SetStatusText({});
    const QString file = FHooks.AskOpenFile ? FHooks.AskOpenFile() : QString();
    if (file.isEmpty())
        return;
    TBackupInfo info;
    try {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw zk::Exception(SyncLinkText::SendFailed);
        info = TFmxBackup::ReadBackUpInfo(f);
    } catch (const std::exception& e) {
        syncLinkDetail::showException(e);
        return;
    }
    const QString q = QStringLiteral("ファイル情報：\r\n  家計簿名：") + info.DataName + QStringLiteral("\r\n  作成日時：") +
                      info.RecDate + QStringLiteral("\r\n  作成マシン：") + info.MachineName +
                      QStringLiteral("\r\n  作成ユーザ：") + info.UserName +
                      QStringLiteral("\r\nこのデータを送信してよろしいですか？");
    if (zk::prompt().ask(q, zk::MsgType::Information, {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::Yes) ==
        zk::MsgButton::No)
        return;
    QString name = info.DataName;
    bool overwrite = false;
    if (!CheckSameDataName(name, overwrite))
        return;
    FSelectedName = info.DataName;
    FSync.FDataName = name;
    FSync.FSyncMode = smSendFile;
    FSendFileName = file;
    if (overwrite)
        CallRemoteSend(info.DataName);
    else
        SendBackupFileToSm(file);
}
