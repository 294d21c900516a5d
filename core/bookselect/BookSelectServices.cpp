#include "BookSelectServices.h"

#include "BookPassword.h"
#include "DatMod.h"
#include "FormSelectData.h"
#include "PasswordDlg.h"
#include "Prompt.h"

#include <QPointer>

namespace {

// Keeps the one password dialog for the data module's lifetime.
class TPasswordDlgHolder : public QObject {
public:
    using QObject::QObject;
    TPasswordDlg& Dialog()
    {
        if (!FDialog) FDialog = std::make_unique<TPasswordDlg>();
        return *FDialog;
    }

private:
    std::unique_ptr<TPasswordDlg> FDialog;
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
