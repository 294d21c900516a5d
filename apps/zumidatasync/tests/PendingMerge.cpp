// The sync program itself, run as the program runs, with a merge under way:
// `zk_sync_pending FOLDER` makes the phone book file FOLDER/わが家.ibzbk of
// the registered book "わが家" ("スマホ用の家計簿ファイルを作成"), lets the
// phone add the category "合図で統合" and a receipt to it, and merges it
// ("スマホのデータを統合", every question answered Yes); at the question
// whether to write the merged book back into the file, with the book still
// attached, it prints "pending" and shows the question in its real box. What a signal or the
// session's end then does with the merge is the program's own close.
#include "FoSyncMain.h"
#include "PhoneSimulator.h"
#include "Prompt.h"
#include "SyncProgram.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

const QString kBook = QStringLiteral("わが家");

// The user's answers: Yes (else the default) to everything before the
// question whether to write the merged book back into the phone file; at
// that one, "pending", and the question in its real box.
class PendingPrompt : public zk::IPrompt {
public:
    explicit PendingPrompt(zk::IPrompt& program) : FProgram(program) {}
    zk::MsgButton ask(const QString& text, zk::MsgType type, const QList<zk::MsgButton>& buttons,
                      zk::MsgButton def) override
    {
        if (text == QStringLiteral("統合したデータを元のファイルに保存しますか？")) {
            std::printf("pending\n");
            std::fflush(stdout);
            return FProgram.ask(text, type, buttons, def);
        }
        std::printf("%s\n", text.toUtf8().constData());
        std::fflush(stdout);
        if (buttons.contains(zk::MsgButton::Yes)) return zk::MsgButton::Yes;
        return def != zk::MsgButton::None ? def : zk::MsgButton::OK;
    }
    std::optional<QString> askPassword(const QString& message) override { return FProgram.askPassword(message); }

private:
    zk::IPrompt& FProgram;
};

void PhoneEdits(const QString& file, const QString& work)
{
    const QDate day(2025, 1, 10);
    TPhoneSimulator phone = TPhoneSimulator::Unpack(file, work);
    phone.Adopt(QStringLiteral("端末A"));
    phone.SetClock(QDateTime(day, QTime(12, 0)));
    phone.AddCategory({QStringLiteral("合図で統合")});
    phone.AddReceipts(day, 1, 2, 101, 100);
    phone.Pack(file, QDateTime(day.addDays(1), QTime(8, 0)));
    QFile::remove(work);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString file = folder + QStringLiteral("/") + kBook + QStringLiteral(".ibzbk");
    std::unique_ptr<PendingPrompt> pending;
    TSyncProgramHooks hooks;
    hooks.Shown = [&](TFoSyncMain& w) {
        pending = std::make_unique<PendingPrompt>(zk::prompt());
        zk::setPrompt(pending.get());
        w.SetSaveFileDialog([file](const QString&) { return file; });
        w.SetOpenFileDialog([file](const QString&) { return file; });
        QTimer::singleShot(0, &w, [&w, file, folder] {
            w.ActSaveSmData->trigger();
            if (!QFile::exists(file)) {
                std::printf("no phone file\n");
                std::fflush(stdout);
                return;
            }
            PhoneEdits(file, folder + QStringLiteral("/onphone.ib"));
            w.ActMergeFile->trigger();
        });
    };
    return RunSync(app, hooks);
}
