/*
 * Hands over from the account book to a companion program and then ends the account book.
 * ExecCompanion finds the program file, asks the user, wakes a running companion or starts a new
 * one, and only after that ends this program. File name, channel name and message texts are all
 * chosen by the same TCompanion value, so a new kind needs a branch in each of the three
 * functions.
 */
#include "CompanionStart.h"

#include "InstanceChannel.h"
#include "MainForm.h"
#include "Prompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>

namespace {

struct TCompanionTexts {
    QString Missing;
    QString Question;
    QString Failed;
};

TCompanionTexts texts(TCompanion kind)
{
    if (kind == TCompanion::Converter)
        return {QStringLiteral("データコンバータが見つかりません。\r\n\r\nずみか君のインストーラでインストールしてください。"),
                QStringLiteral("ずみか君を一旦終了してデータコンバータを起動します。\r\n\r\nよろしいですか？"),
                QStringLiteral("データコンバータを起動できませんでした。")};
    return {QStringLiteral("データ同期アプリが見つかりません。\r\n\r\nずみか君のインストーラでインストールしてください。"),
            QStringLiteral("ずみか君を一旦終了してデータ同期アプリを起動します。\r\n\r\nよろしいですか？"),
            QStringLiteral("データ同期アプリを起動できませんでした。")};
}

}  // namespace

void EndAccountBook()
{
    // Queued, so the caller returns to the event loop before the window closes. The main window is
    // looked up when the call runs, not when it is posted.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (TMainForm* main = TMainForm::Instance()) main->close();
            else QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}

QString CompanionFileName(TCompanion kind)
{
    return kind == TCompanion::Converter ? QStringLiteral("ZumiDataConverter") : QStringLiteral("ZumiDataSync");
}

QString CompanionChannelName(TCompanion kind)
{
    return kind == TCompanion::Converter ? QStringLiteral("TZumiDataConverterMainForm") : QStringLiteral("TFoSyncMain");
}

bool ExecCompanion(TCompanion kind, const TCompanionStart& start)
{
    const TCompanionTexts t = texts(kind);
    // Serves both as the place to look for the program and as its working directory.
    const QString folder = start.ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : start.ProgramFolder;
    const QString program = QDir(folder).filePath(CompanionFileName(kind));
    const QFileInfo info(program);
    if (!info.exists() || !info.isFile()) {
        zk::showMessage(t.Missing, zk::MsgType::Information);
        return false;
    }
    if (zk::prompt().ask(t.Question, zk::MsgType::Confirmation, {zk::MsgButton::Yes, zk::MsgButton::No},
                         zk::MsgButton::Yes) != zk::MsgButton::Yes)
        return false;
    // Tried before starting, so that a companion already running does not get a second copy.
    if (!TInstanceChannel::ActivateRunning(CompanionChannelName(kind))) {
        if (!QProcess::startDetached(program, {QStringLiteral("/E")}, folder)) {
            // Nothing was started: ending now would leave the user with no program at all.
            zk::showError(t.Failed);
            return false;
        }
    }
    // A caller's own Terminate replaces EndAccountBook; the two are not combined.
    if (start.Terminate) start.Terminate();
    else EndAccountBook();
    return true;
}
