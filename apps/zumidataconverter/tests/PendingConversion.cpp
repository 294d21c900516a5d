// The converter itself, run as the program runs, with a conversion under
// way: `zk_converter_pending FOLDER` writes an old book into FOLDER/old,
// logs it in as "Ver2,3のデータを取り込む" does and, at the question whether
// to convert it into FOLDER/new.fdb, prints "pending" and shows the question
// in its real box. What a signal or the session's end then does with the
// conversion is the program's own close.
#include "AppRegistry.h"
#include "BDEDatMod.h"
#include "ConverterMainForm.h"
#include "ConverterProgram.h"
#include "MyRegistryIniFile.h"
#include "NewBook.h"
#include "OldBookWriter.h"
#include "Prompt.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

const QString kConfirm = QStringLiteral("Ver2,3形式のデータをコンバートします。");

// Says "pending" at the conversion's question, then asks it as the program does.
class PendingPrompt : public zk::IPrompt {
public:
    explicit PendingPrompt(zk::IPrompt& program) : FProgram(program) {}
    zk::MsgButton ask(const QString& text, zk::MsgType type, const QList<zk::MsgButton>& buttons,
                      zk::MsgButton def) override
    {
        if (text.startsWith(kConfirm)) {
            std::printf("pending\n");
            std::fflush(stdout);
        }
        return FProgram.ask(text, type, buttons, def);
    }
    std::optional<QString> askPassword(const QString& message) override { return FProgram.askPassword(message); }

private:
    zk::IPrompt& FProgram;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    WriteOldBook(folder + QStringLiteral("/old"));
    std::unique_ptr<PendingPrompt> pending;
    TConverterHooks hooks;
    hooks.Shown = [&](TZumiDataConverterMainForm& form, TBDEDatMod& dm) {
        form.AccountBookRunning = [] { return false; };
        form.RunSelectData = [&dm, folder] {
            QString dir = folder + QStringLiteral("/old");
            if (dm.SetDataBaseDir(QStringLiteral("家計簿"), dir, false)) dm.LogIn();
        };
        // The wizard's "実行" with the name and file a user typed.
        form.RunNewDataFlow = [&form, folder](QString& name, QString& file, const TFuncNewDB& create) {
            TMyRegistryIniFile settings(ZumikaRegistryKey);
            TNewDataClosure closure(settings, create, ndConvert, ovFireBied3, form.PassWord(), form.UserId());
            const QString target = folder + QStringLiteral("/new.fdb");
            if (!closure.Execute(name, target, TNewDBOption{})) return int(mrCancel);
            file = target;
            return int(mrOK);
        };
        pending = std::make_unique<PendingPrompt>(zk::prompt());
        zk::setPrompt(pending.get());
        QTimer::singleShot(0, form.BtnVer2, &QPushButton::click);
    };
    return RunConverter(app, hooks);
}
