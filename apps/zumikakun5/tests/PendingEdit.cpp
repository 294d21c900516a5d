// The account book itself, run as the program runs, with edits typed and not
// yet saved: once the book is open (a window the start shows is closed as a
// user closes it) it shows the expense screen and types 1234 yen of food
// bought in cash, named "合図で保存", without leaving the line; opens the
// memo pad ("メモ") and writes in it; and prints "pending". What a signal or
// the session's end then does to the edits is the program's own close.
// With "--refused" the day is then locked, as the book's lock setting locks
// it, so that the close's save of the line is refused. With "--diary" the
// diary screen takes the expense screen's place: today's event "合図で日記"
// typed into its card and entered, not yet saved. With "--budget" the
// budget screen does: 23456 yen typed as this month's food budget.
#include "AccountBookProgram.h"
#include "CommonState.h"
#include "Currency.h"
#include "DatMod.h"
#include "DiaryCardView.h"
#include "FormMemoRandum.h"
#include "FrameDeru.h"
#include "FrameDiary.h"
#include "FrameRichEditor.h"
#include "FrameYosan.h"
#include "MainForm.h"
#include "MainFormRules.h"
#include "MeisaiDatMod.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

void Say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void Key(QWidget* w, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// Until `done` holds, the events handled meanwhile; false after 2 s.
bool SpinUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        QApplication::processEvents();
        QThread::msleep(10);
    }
    return done();
}

bool TypeLine(TMainForm& window, bool refused)
{
    window.ShowFrame(fkDeru);
    auto* screen = dynamic_cast<TFrameDeru*>(window.CurrentFrame());
    if (!screen) return false;
    zk::ds::TClientDataSet& lines = screen->Mod().MeisaiClt;
    lines.Append();
    lines.FieldByName(QStringLiteral("KARICODE")).SetValue(101);
    lines.FieldByName(QStringLiteral("KINGAKU")).SetValue(QVariant::fromValue(zk::Currency::fromInt(1234)));
    lines.FieldByName(QStringLiteral("HinmeiName")).SetText(QStringLiteral("合図で保存"));
    if (refused) CommonState().SetMainLockDate(QDate::currentDate().addYears(1));
    return true;
}

bool TypeDiary(TMainForm& window)
{
    window.ShowFrame(fkDiary);
    auto* screen = dynamic_cast<TFrameDiary*>(window.CurrentFrame());
    if (!screen) return false;
    // The month's cards come once the screen's first showing is handled.
    TDiaryCard* card = nullptr;
    if (!SpinUntil([&] { return (card = screen->GrMeisai()->CardOf(QDate::currentDate())) != nullptr; })) {
        Say("no diary card of today");
        return false;
    }
    card->Title->setFocus();
    for (QChar ch : QStringLiteral("合図で日記")) Key(card->Title, 0, QString(ch));
    Key(card->Title, Qt::Key_Return, {});
    if (!screen->IsModified()) Say("the diary took no event");
    return screen->IsModified();
}

bool TypeBudget(TMainForm& window)
{
    window.ShowFrame(fkYosan);
    auto* screen = dynamic_cast<TFrameYosan*>(window.CurrentFrame());
    if (!screen || !SpinUntil([&] { return screen->RowOfCode(101) > 0; })) return false;
    screen->SetYosanText(screen->RowOfCode(101), QStringLiteral("23456"));
    if (!screen->IsModified()) Say("the budget took no amount");
    return screen->IsModified();
}

bool TypeMemo(TMainForm& window)
{
    if (auto* command = window.findChild<QAction*>(QStringLiteral("ActMemo"))) command->trigger();
    auto* pad = window.findChild<TFormMemoRandum*>();
    if (!pad) return false;
    pad->FrRichEdit()->Editor()->setPlainText(QStringLiteral("合図でメモ"));
    pad->FrRichEdit()->SetModified(true);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool refused = app.arguments().contains(QStringLiteral("--refused"));
    const bool diary = app.arguments().contains(QStringLiteral("--diary"));
    const bool budget = app.arguments().contains(QStringLiteral("--budget"));
    TAccountBookHooks hooks;
    hooks.Shown = [refused, diary, budget](TMainForm& window, TDatMod& dm) {
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [poll, &window, &dm, refused, diary, budget] {
            if (window.Starting()) {
                // What the start shows (the list of days without a holiday
                // setting of a new year) the user closes.
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
                return;
            }
            poll->stop();
            if (!dm.DataBaseConnected()) return Say("no book");
            const bool typed = diary ? TypeDiary(window) : budget ? TypeBudget(window) : TypeLine(window, refused);
            if (!typed) return Say("no screen to type on");
            if (!TypeMemo(window)) return Say("no memo pad");
            Say("pending");
        });
        poll->start(50);
    };
    return RunAccountBook(app, hooks);
}
