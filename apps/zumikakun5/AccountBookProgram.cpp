#include "AccountBookProgram.h"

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
#include "EntryScreenHooks.h"
#include "FrameRegistry.h"
#include "UnattendedEnd.h"
#include "FrameDeru.h"
#include "FrameItiran.h"
#include "FrameTyuSyutu.h"
#include "ScheduleServices.h"
#include "SelecterServices.h"
#include "FrameCredit.h"
#include "FrameDiary.h"
#include "FormMemoRandum.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace {
struct TYosanWarnsGuard {
    explicit TYosanWarnsGuard(TDatMod& dm) { CreateYosanWarns(dm); }
    ~TYosanWarnsGuard() { FreeYosanWarns(); }
};
struct TDatModYosanGuard {
    explicit TDatModYosanGuard(TDatMod& dm) { CreateDatModYosan(dm); }
    ~TDatModYosanGuard() { FreeDatModYosan(); }
};
}  // namespace

struct TAccountBook::TParts {
    TDatMod datMod;
    // The budget warnings of the income and expense tables, for the whole run.
    std::unique_ptr<TYosanWarnsGuard> warns;
    std::unique_ptr<TComMod> comMod;
    TEditMod editMod;
    // The budget screen's data, beside the data module and freed before it.
    std::unique_ptr<TDatModYosanGuard> yosan;
    std::unique_ptr<TMainForm> mainForm;
};

TAccountBook::TAccountBook() : FParts(std::make_unique<TParts>())
{
    TDatMod& datMod = FParts->datMod;
    datMod.ReadIniLogin();
    FParts->warns = std::make_unique<TYosanWarnsGuard>(datMod);
    FParts->comMod = std::make_unique<TComMod>(AppSettings());
    TComMod& comMod = *FParts->comMod;
    TEditModColors colors;
    colors.RedFont = ToQColor(comMod.Style(QStringLiteral("cxsRedFont")).TextColor);
    colors.Holiday = colors.RedFont;
    colors.Saturday = ToQColor(comMod.Style(QStringLiteral("cxsBlueFont")).TextColor);
    BindEditMod(FParts->editMod, datMod, colors);
    RegisterFrameNenSyusi(datMod);
    RegisterFrameReserve(datMod);
    FParts->yosan = std::make_unique<TDatModYosanGuard>(datMod);
    RegisterFrameYosan(datMod, *DatModYosan());
    RegisterEntryScreens(datMod);
    InstallEntryScreenCompanions();
    RegisterFrameItiran(datMod);
    RegisterFrameTyuSyutu(datMod);
    RegisterFrameCredit(datMod);
    RegisterFrameChart(datMod);
    RegisterFrameKouzaSyukei(datMod);
    RegisterFrameDiary(datMod);
    FParts->mainForm.reset(MakeCommonForm<TMainForm>(datMod, &comMod));
    TMainForm* mainForm = FParts->mainForm.get();
    // The book dialogs the data module runs while opening a book.
    InstallNewBookServices(datMod, mainForm);
    InstallBookSelectServices(datMod, mainForm);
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
}

TAccountBook::~TAccountBook() = default;

TDatMod& TAccountBook::DatMod() { return FParts->datMod; }
TMainForm& TAccountBook::MainForm() { return *FParts->mainForm; }
std::unique_ptr<TMainForm>& TAccountBook::MainFormPtr() { return FParts->mainForm; }

int RunAccountBook(QApplication& app, const TAccountBookHooks& hooks)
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

    // The book this start opens is attached while the windows are built:
    // the first attach of a process starts the engine, a good part of the
    // wait for the first screen. The open takes the attachment when it opens
    // that same book; otherwise, or when it failed, it attaches as usual and
    // tells what goes wrong then.
    std::unique_ptr<zk::db::AttachAhead> ahead;
    if (CommandLineInterBasePath(app.arguments().mid(1)).isEmpty()) ahead = TDatMod::AttachTheOnlyBookAhead();

    FixFormatSettings();
    QApplication::setApplicationName(AppTitle);
    QApplication::setApplicationDisplayName(AppTitle);
    zk::resources::init();

    TGuiPrompt prompt;
    zk::PromptScope promptScope(prompt);

    TDatMod::InitSqlLog(app.arguments());
    LoadAppliFont(AppSettings());
    QApplication::setFont(AppliFont());

    TAccountBook book;
    TDatMod& datMod = book.DatMod();
    std::unique_ptr<TMainForm>& mainForm = book.MainFormPtr();
    datMod.MainConnection().offer(std::move(ahead));

    TInstanceChannel channel(AccountBookMutexName);
    QObject::connect(&channel, &TInstanceChannel::ActivateRequested, mainForm.get(),
                     [&] { BringWindowToFront(mainForm.get()); });
    channel.Listen();
    // Every service the windows call is there before the first window shows.
    CheckAccountBookSeams(datMod, *mainForm);
    // A signal or the session's end: the window's close, unattended. An
    // end that cannot wait lets go of the socket and the guard first, as
    // the destructors would have done.
    const std::unique_ptr<TUnattendedEnd> end = AnswerShutdownRequests(shutdown, *mainForm, [&] {
        channel.Close();
        guard.Release();
    });

    mainForm->show();
    if (hooks.Shown) hooks.Shown(*mainForm, datMod);
    const int result = app.exec();
    mainForm.reset();
    return result;
}


QStringList MissingAccountBookSeams(TDatMod& dm, TMainForm& window)
{
    QStringList missing;
    const auto need = [&](bool installed, const char* name) {
        if (!installed) missing << QString::fromLatin1(name);
    };
    for (int kind = 1; kind <= 13; ++kind)
        if (!FrameClassRegistered(kind)) missing << QStringLiteral("screen %1").arg(kind);
    const TDatModServices& d = dm.Services();
    need(bool(d.SetCaption), "SetCaption");
    need(bool(d.ShowOffline), "ShowOffline");
    need(bool(d.CalcStatusTotals), "CalcStatusTotals");
    need(bool(d.BuildScreenTabs), "BuildScreenTabs");
    need(bool(d.CloseScreens), "CloseScreens");
    need(bool(d.CloseOtherWindows), "CloseOtherWindows");
    need(bool(d.FocusMainWindow), "FocusMainWindow");
    need(bool(d.CheckShowActions), "CheckShowActions");
    need(bool(d.ApplyAllBtnShow), "ApplyAllBtnShow");
    need(bool(d.ClearCategoryTreeViews), "ClearCategoryTreeViews");
    need(bool(d.RunNewBookWizard), "RunNewBookWizard");
    need(bool(d.RunBookChooser), "RunBookChooser");
    need(bool(d.AskBookPassword), "AskBookPassword");
    need(bool(d.ShowNonHolidayList), "ShowNonHolidayList");
    need(bool(d.ShowCalendarSettings), "ShowCalendarSettings");
    need(bool(d.DropAssistantCandidates), "DropAssistantCandidates");
    need(bool(d.CloseAssistant), "CloseAssistant");
    need(bool(d.RunAutoBackUp), "RunAutoBackUp");
    need(bool(d.ExecDataConverter), "ExecDataConverter");
    const TMainFormServices& m = window.Services();
    need(bool(m.CreateCalculator), "CreateCalculator");
    need(bool(m.ReleaseCalculatorTarget), "ReleaseCalculatorTarget");
    need(bool(m.RunAutoRegister), "RunAutoRegister");
    need(bool(m.CreateFormSelecter), "CreateFormSelecter");
    need(bool(m.ClearSelecterData), "ClearSelecterData");
    need(bool(m.ShowSelecter), "ShowSelecter");
    need(bool(m.HideSelecter), "HideSelecter");
    need(bool(m.CloseSelecter), "CloseSelecter");
    need(bool(m.AdjustSelecterRect), "AdjustSelecterRect");
    need(bool(m.FocusActivePage), "FocusActivePage");
    need(bool(m.TryFocusFukuHinmei), "TryFocusFukuHinmei");
    need(bool(m.CreateMemo), "CreateMemo");
    need(bool(m.SaveMemo), "SaveMemo");
    need(bool(m.CheckNewVersion), "CheckNewVersion");
    need(bool(m.ShowNewVersion), "ShowNewVersion");
    need(bool(m.OpenHimokuSettings), "OpenHimokuSettings");
    need(bool(m.IsHimokuSettingsWindow), "IsHimokuSettingsWindow");
    need(bool(m.RunImExport), "RunImExport");
    const TEntryScreenHooks& e = EntryScreenHooks();
    need(bool(e.Selecter), "EntryScreenHooks.Selecter");
    need(bool(e.CreateDayPanel), "EntryScreenHooks.CreateDayPanel");
    need(bool(e.RunPrePayedDialog), "EntryScreenHooks.RunPrePayedDialog");
    need(bool(KanriServices().RunDataOperation), "KanriServices.RunDataOperation");
    return missing;
}

void CheckAccountBookSeams(TDatMod& dm, TMainForm& window)
{
    const QStringList missing = MissingAccountBookSeams(dm, window);
    if (!missing.isEmpty()) throw zk::EMissingSeam(missing.join(QStringLiteral(", ")));
}
