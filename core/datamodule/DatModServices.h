#pragma once
// What the main data module asks of windows and subsystems that are built on
// top of it (main window, book dialogs, calendar dialogs, input assistant,
// automatic backup, converter). The program installs real implementations;
// until one is installed, each service gives the neutral answer, writes one
// log line saying it is not available, and never claims a result.
#include <QDebug>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// Results of the new-book wizard.
enum class TWizardResult { Cancel, OK, Convert };
// Results of the missing-holidays dialog.
enum class TNonHolidayResult { Cancel = 2, WeekendOnly = 5, OpenCalendar = 6 };

struct TDatModServices {
    // ---- main window
    std::function<void(const QString& caption)> SetCaption;
    std::function<void()> ShowOffline;
    std::function<void()> CalcStatusTotals;
    std::function<void()> BuildScreenTabs;
    std::function<void(bool all)> CloseScreens;
    std::function<void()> CloseOtherWindows;
    std::function<void()> FocusMainWindow;
    std::function<void(bool reserved, bool tokubetu)> CheckShowActions;
    std::function<void()> ApplyAllBtnShow;
    std::function<void()> ClearCategoryTreeViews;

    // ---- book dialogs
    std::function<TWizardResult()> RunNewBookWizard;
    // The chooser in its simple mode; true when a book was opened.
    std::function<bool()> RunBookChooser;
    // Asks the book password with the given message line; nullopt: cancelled.
    std::function<std::optional<QString>(const QString& messageLine)> AskBookPassword;

    // ---- calendar (subsystem of planning)
    // (years listed, this-year mode) -> result and the year chosen
    std::function<TNonHolidayResult(const QList<int>& years, bool thisYear, int& selectYear)> ShowNonHolidayList;
    std::function<void(int startYear, int endYear, int selectYear)> ShowCalendarSettings;

    // ---- input assistant
    std::function<void()> DropAssistantCandidates;
    std::function<void()> CloseAssistant;

    // ---- data management
    std::function<void(const QString& name, const QString& connectionString, bool showErrors)> RunAutoBackUp;
    std::function<bool()> ExecDataConverter;

    // Calls a service, or logs once that it is not available.
    template <typename... P, typename... A>
    static void call(const std::function<void(P...)>& f, const char* name, A&&... args)
    {
        if (f)
            f(std::forward<A>(args)...);
        else
            notBuilt(name);
    }
    // The same for a service that answers; `neutral` when it is not available.
    template <typename R, typename... P, typename... A>
    static R ask(const std::function<R(P...)>& f, const char* name, R neutral, A&&... args)
    {
        if (f) return f(std::forward<A>(args)...);
        notBuilt(name);
        return neutral;
    }
    static void notBuilt(const char* name)
    {
        static QSet<QString> said;
        if (said.contains(QLatin1String(name))) return;
        said.insert(QLatin1String(name));
        qInfo().noquote() << QStringLiteral("%1: この機能はまだ使えません。").arg(QLatin1String(name));
    }
};
