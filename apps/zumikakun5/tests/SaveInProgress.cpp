// The account book caught in the middle of a save: its main window on the
// registered book, answering shutdown signals the way the program does, with
// a transaction holding 50 new journal lines and a question waiting for an
// answer before the commit. It prints "pending" when the question is up and
// "committed" once the save went on to its commit; "closed" is printed by
// the close, which must come after the save, never below it.
#include "DatMod.h"
#include "FormBase.h"
#include "GuiPrompt.h"
#include "MainForm.h"
#include "Prompt.h"
#include "Query.h"
#include "Resources.h"
#include "ShutdownRequest.h"
#include "ShutdownSignals.h"
#include "UnattendedEnd.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Prints "closed" when the window's close runs; a save still under way
// then (its question unanswered) would show as "closed" before "committed".
class CloseReporter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            std::printf("closed\n");
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }
};

void save(TDatMod& dm)
{
    dm.StartTransaction();
    zk::db::Query& q = dm.UniDirectionSql();
    q.setSql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, RESERVED, "
                            "RECEIPTNO, ORIGIN, STYLE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES "
                            "(:DATANO, CURRENT_DATE, 1, 101, 100, 1000, False, 0, 2, 1, False, 1, 'TEST', "
                            "CURRENT_TIMESTAMP)"));
    for (int no = 9001; no <= 9050; ++no) {
        q.param(QStringLiteral("DATANO")).setInt(no);
        q.execute();
    }
    std::printf("pending\n");
    std::fflush(stdout);
    zk::prompt().ask(QStringLiteral("保存しますか？"), zk::MsgType::Confirmation, {zk::MsgButton::Yes, zk::MsgButton::No},
                     zk::MsgButton::Yes);
    dm.Commit();
    std::printf("committed\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    zk::db::ShutdownSignals shutdown;
    zk::resources::init();
    TGuiPrompt prompt;
    zk::PromptScope promptScope(prompt);
    TDatMod dm;
    std::unique_ptr<TMainForm> window(MakeCommonForm<TMainForm>(dm, nullptr));
    const auto end = AnswerShutdownRequests(shutdown, *window, {});
    window->installEventFilter(new CloseReporter(window.get()));
    window->show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window->Starting() && !window->InRescueMode()) return;
        poll.stop();
        if (window->InRescueMode() || !dm.DataBaseConnected()) {
            std::printf("no book\n");
            QApplication::exit(1);
            return;
        }
        save(dm);
    });
    poll.start(50);
    return app.exec();
}
