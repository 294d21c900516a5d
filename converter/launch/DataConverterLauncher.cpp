/*
 * Hands the user over from the account book to the converter program. The steps run in a fixed
 * order: the program file must exist, the user must agree, a running converter is brought forward
 * or a new one started, and the account book is ended last. The outside effects go through the
 * functions in TDataConverterLaunch, so the sequence can run with others in their place.
 */
#include "DataConverterLauncher.h"

#include "ConnectionString.h"
#include "DatMod.h"
#include "InstanceChannel.h"
#include "Prompt.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

TDataConverterLaunch DefaultDataConverterLaunch()
{
    TDataConverterLaunch l;
    l.ProgramFolder = ProgramFolder();
    l.ActivateRunning = [] { return TInstanceChannel::ActivateRunning(ConverterWindowClass); };
    l.Start = [](const QString& program, const QStringList& arguments, const QString& folder) {
        return QProcess::startDetached(program, arguments, folder);
    };
    l.Terminate = [] {
        // After the current action: the main window's shut-down follows.
        QTimer::singleShot(0, qApp, [] {
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
    };
    return l;
}

bool ExecDataConverter(const TDataConverterLaunch& launch)
{
    const QString program = launch.ProgramFolder + ConverterProgramName;
    if (!QFileInfo(program).isFile()) {
        zk::showMessage(QStringLiteral("データコンバータが見つかりません。\r\n\r\n"
                                       "ずみか君のインストーラでインストールしてください。"),
                        zk::MsgType::Information);
        return false;
    }
    if (!zk::confirmYesNo(QStringLiteral("ずみか君を一旦終了してデータコンバータを起動します。\r\n\r\nよろしいですか？")))
        return false;
    // An unset ActivateRunning counts as no running converter. Start has no such check and must be
    // set.
    if (!(launch.ActivateRunning && launch.ActivateRunning())) {
        if (!launch.Start(program, {QStringLiteral("/E")}, launch.ProgramFolder)) {
            zk::showError(QStringLiteral("データコンバータを起動できません。"));
            return false;
        }
    }
    // Reached only once the converter is up, so a refusal or a failed start leaves the account
    // book open.
    if (launch.Terminate) launch.Terminate();
    return true;
}

void InstallDataConverterService(TDatMod& DatMod)
{
    // The launch values are built afresh at each call, not at installation.
    DatMod.Services().ExecDataConverter = [] { return ExecDataConverter(DefaultDataConverterLaunch()); };
}
