// The account book itself, run as the program runs, with a line typed on the
// expense screen and not yet saved: once the book is open (a window the
// start shows is closed as a user closes it) it shows the
// expense screen, types 1234 yen of food bought in cash, named "合図で保存",
// without leaving the line, opens the memo pad ("メモ") and writes in it,
// and prints "pending". What a signal or the
// session's end then does to the line is the program's own close.
// With "--refused" the day is then locked, as the book's lock setting locks
// it, so that the close's save of the line is refused.
#include "AccountBookProgram.h"
#include "CommonState.h"
#include "Currency.h"
#include "DatMod.h"
#include "FormMemoRandum.h"
#include "FrameRichEditor.h"
#include "FrameDeru.h"
#include "MainForm.h"
#include "MainFormRules.h"
#include "MeisaiDatMod.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool refused = app.arguments().contains(QStringLiteral("--refused"));
    TAccountBookHooks hooks;
    hooks.Shown = [refused](TMainForm& window, TDatMod& dm) {
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [poll, &window, &dm, refused] {
            if (window.Starting()) {
                // What the start shows (the list of days without a holiday
                // setting of a new year) the user closes.
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
                return;
            }
            poll->stop();
            if (!dm.DataBaseConnected()) {
                std::printf("no book\n");
                std::fflush(stdout);
                return;
            }
            window.ShowFrame(fkDeru);
            auto* screen = dynamic_cast<TFrameDeru*>(window.CurrentFrame());
            if (!screen) {
                std::printf("no expense screen\n");
                std::fflush(stdout);
                return;
            }
            zk::ds::TClientDataSet& lines = screen->Mod().MeisaiClt;
            lines.Append();
            lines.FieldByName(QStringLiteral("KARICODE")).SetValue(101);
            lines.FieldByName(QStringLiteral("KINGAKU")).SetValue(QVariant::fromValue(zk::Currency::fromInt(1234)));
            lines.FieldByName(QStringLiteral("HinmeiName")).SetText(QStringLiteral("合図で保存"));
            if (refused) CommonState().SetMainLockDate(QDate::currentDate().addYears(1));
            auto* memoCommand = window.findChild<QAction*>(QStringLiteral("ActMemo"));
            if (memoCommand) memoCommand->trigger();
            auto* pad = window.findChild<TFormMemoRandum*>();
            if (!pad) {
                std::printf("no memo pad\n");
                std::fflush(stdout);
                return;
            }
            pad->FrRichEdit()->Editor()->setPlainText(QStringLiteral("合図でメモ"));
            pad->FrRichEdit()->SetModified(true);
            std::printf("pending\n");
            std::fflush(stdout);
        });
        poll->start(50);
    };
    return RunAccountBook(app, hooks);
}
