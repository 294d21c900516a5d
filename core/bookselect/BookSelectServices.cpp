#include "BookSelectServices.h"

#include "BookPassword.h"
#include "DatMod.h"
#include "FormSelectData.h"
#include "PasswordDlg.h"
#include "Prompt.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Keeps the one password dialog for the data module's lifetime.
// The dialog has no owner window, so it is no child of anything; it goes
// with the holder, unless the application (and with it every window) went
// first.
class TPasswordDlgHolder : public QObject {
public:
    using QObject::QObject;
    ~TPasswordDlgHolder() override
    {
        if (QCoreApplication::instance()) delete FDialog.data();
    }
    TPasswordDlg& Dialog()
    {
        if (!FDialog) FDialog = new TPasswordDlg();
        return *FDialog;
    }

private:
    QPointer<TPasswordDlg> FDialog;
};

bool RunChooser(TDatMod& dm, QWidget* owner, bool syousai)
{
    const bool standAlone = !owner || !owner->isVisible();
    TFormSelectData chooser(dm, owner, standAlone);
    chooser.SetSyousaiMode(syousai);
    return chooser.exec() == QDialog::Accepted && dm.DataBaseConnected();
}

}  // namespace

void InstallBookSelectServices(TDatMod& dm, QWidget* owner)
{
    const QString holderName = QStringLiteral("PasswordDlgHolder");
    delete dm.findChild<QObject*>(holderName, Qt::FindDirectChildrenOnly);
    auto* holder = new TPasswordDlgHolder(&dm);
    holder->setObjectName(holderName);
    QPointer<TPasswordDlgHolder> guard(holder);
    dm.Services().AskBookPassword = [guard](const QString& message) -> std::optional<QString> {
        if (!guard) return std::nullopt;
        return guard->Dialog().Ask(message);
    };
    QPointer<QWidget> ownerGuard(owner);
    dm.Services().RunBookChooser = [&dm, ownerGuard] { return RunChooser(dm, ownerGuard.data(), false); };
}

bool OpenOtherBook(TDatMod& dm, QWidget* owner)
{
    return RunChooser(dm, owner, false);
}

bool EditBookList(TDatMod& dm, QWidget* owner)
{
    return RunChooser(dm, owner, true);
}

void SetBookPassword(TDatMod& dm)
{
    try {
        ChangeDataPassword(dm);
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    }
}
