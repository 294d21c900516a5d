// The account book's start: one copy per user, the fixed number and date
// formats, then the main data module, the look resources, the edit resources
// and the main window in that order; the book is opened when the window is first shown.
#include "YosanWarn.h"
#include "DatModYosan.h"
#include "FrameYosan.h"
#include "AppRegistry.h"
#include "BackUpFile.h"
#include "BarHelpRoutines.h"
#include "BookSelectServices.h"
#include "CalculatorServices.h"
#include "ColorUtils.h"
#include "ComMod.h"
#include "DataConverterLauncher.h"
#include "DatMod.h"
#include "EditMod.h"
#include "EditModBinding.h"
#include "Exceptions.h"
#include "FormBase.h"
#include "FrameNenSyusi.h"
#include "FrameChart.h"
#include "FrameKouzaSyukei.h"
#include "GuiPrompt.h"
#include "HimokuSetteiServices.h"
#include "ImExportServices.h"
#include "FrameDataKanri.h"
#include "FormDataOperation.h"
#include "InstanceChannel.h"
#include "MainForm.h"
#include "MainFormRules.h"
#include "NewBookServices.h"
#include "Resources.h"
#include "ShutdownRequest.h"
#include "ShutdownSignals.h"
#include "SingleInstance.h"
#include "StartFormats.h"
#include "FrameReserve.h"
#include "EntryScreenCompanions.h"
#include "FrameDeru.h"
#include "FrameItiran.h"
#include "FrameTyuSyutu.h"
#include "ScheduleServices.h"
#include "SelecterServices.h"
#include "FrameCredit.h"
#include "FrameDiary.h"
#include "FormMemoRandum.h"
#include "QtTranslations.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace {

int run(QApplication& app)
{
    // Before the engine's first attachment, so that a signal from the desktop
    // or a service manager reaches this program and not only the engine.
    zk::db::ShutdownSignals shutdown;

    // Another copy runs: it comes to the front and this one ends. A copy
    // that does not answer would otherwise keep the user out without a
    // word: this start says so and how to end it.
    TSingleInstanceLock guard(AccountBookMutexName);
    if (!guard.TryAcquire()) {
        switch (TInstanceChannel::ReachRunning(guard)) {
        case TInstanceChannel::RunningCopy::Answered:
            return 0;
        case TInstanceChannel::RunningCopy::Silent: {
            const QString text = TInstanceChannel::SilentCopyMessage(AccountBookMutexName);
            std::fprintf(stderr, "%s\n", text.toUtf8().constData());
            QMessageBox::warning(nullptr, AppTitle, text);
            return 1;
        }
        case TInstanceChannel::RunningCopy::Ended:
            break;  // this start goes on with the guard
        }
    }

    FixFormatSettings();
    QApplication::setApplicationName(AppTitle);
    QApplication::setApplicationDisplayName(AppTitle);
    zk::resources::init();

    TGuiPrompt prompt;
    zk::PromptScope promptScope(prompt);

    TDatMod::InitSqlLog(app.arguments());
    LoadAppliFont(AppSettings());
    QApplication::setFont(AppliFont());

    TDatMod datMod;
    datMod.ReadIniLogin();
    // The budget warnings of the income and expense tables, for the whole run.
    CreateYosanWarns(datMod);
    struct FreeWarns {
        ~FreeWarns() { FreeYosanWarns(); }
    } freeWarns;
    TComMod comMod(AppSettings());
    TEditMod editMod;
    TEditModColors colors;
    colors.RedFont = ToQColor(comMod.Style(QStringLiteral("cxsRedFont")).TextColor);
    colors.Holiday = colors.RedFont;
    colors.Saturday = ToQColor(comMod.Style(QStringLiteral("cxsBlueFont")).TextColor);
    BindEditMod(editMod, datMod, colors);
    RegisterFrameNenSyusi(datMod);
    RegisterFrameReserve(datMod);
    // The budget screen's data, beside the data module and freed before it.
    CreateDatModYosan(datMod);
    struct FreeYosan {
        ~FreeYosan() { FreeDatModYosan(); }
    } freeYosan;
    RegisterFrameYosan(datMod, *DatModYosan());
    RegisterEntryScreens(datMod);
    InstallEntryScreenCompanions();
    RegisterFrameItiran(datMod);
    RegisterFrameTyuSyutu(datMod);
    RegisterFrameCredit(datMod);
    RegisterFrameChart(datMod);
    RegisterFrameKouzaSyukei(datMod);
    RegisterFrameDiary(datMod);
    std::unique_ptr<TMainForm> mainForm(MakeCommonForm<TMainForm>(datMod, &comMod));
    // The book dialogs the data module runs while opening a book.
    InstallNewBookServices(datMod, mainForm.get());
    InstallBookSelectServices(datMod, mainForm.get());
    // The first start's offer of old data starts the converter.
    InstallDataConverterService(datMod);
    // The category trees and the category and account settings window.
    InstallHimokuSetteiServices(datMod, &mainForm->Services());
    // The calculator window the main window makes hidden and shows with "電卓".
    InstallCalculatorServices(mainForm->Services());
    // The automatic backup at log-out and program end.
    InstallBackUpServices(datMod);
    // The import and export of entries the management screen opens.
    InstallImExportServices(datMod, mainForm->Services());
    // The management screen, the converter and sync hand-over, the update check.
    InstallKanriServices(datMod, mainForm->Services());
    // The bulk data operations the management screen opens.
    InstallDataOperationService(datMod);
    // The posting of due scheduled lines at start-up, and the holiday calendar.
    InstallScheduleServices(datMod, mainForm->Services());
    // The input assistant window the main window docks beside the entry screens.
    InstallSelecterServices(datMod, mainForm->Services());
    // The memo pad "メモ" and its save at program end.
    InstallMemoServices(datMod, mainForm->Services());

    TInstanceChannel channel(AccountBookMutexName);
    QObject::connect(&channel, &TInstanceChannel::ActivateRequested, mainForm.get(),
                     [&] { BringWindowToFront(mainForm.get()); });
    channel.Listen();
    // The answer ends the process without unwinding: the socket goes first,
    // then the guard, as the destructors would have done.
    AnswerShutdownRequests(shutdown, *mainForm, [&] {
        channel.Close();
        guard.Release();
    });

    mainForm->show();
    const int result = app.exec();
    mainForm.reset();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    zk::InstallQtTranslations(app);
    try {
        return run(app);
    } catch (const zk::Exception& e) {
        QMessageBox::critical(nullptr, AppTitle, e.message());
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, AppTitle, QString::fromUtf8(e.what()));
    }
    return 1;
}
