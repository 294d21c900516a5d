/*
 * Lets the user choose where the old-format book of a first-version import is made, then runs that
 * import on the GUI thread inside the dialog. The caller sets the source folder and the new name
 * first; showing the window derives the target folder from them, and the change button can replace
 * it. Starting lays the progress panel over the controls and hands both folders and the name to
 * TVer1Henkan, which reports back through the hooks set in the constructor. The dialog's result
 * tells success, failure and cancel apart.
 */
#include "FormHenkan.h"

#include "BDEDatMod.h"
#include "FolderUtils.h"
#include "FormHenkanKouza.h"
#include "Prompt.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zk::ver1 {

// Points to the window constructed last, or is null once that window is gone.
TFormHenkan* FormHenkan = nullptr;

namespace {

// Override cursors form a stack, so every set needs its own restore. Doing this in a destructor
// keeps the two paired even when the import leaves by an exception.
struct HenkanWaitCursor {
    HenkanWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HenkanWaitCursor() { QApplication::restoreOverrideCursor(); }
};

QLabel* HenkanBevel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setMinimumWidth(360);
    return l;
}

}  // namespace

TFormHenkan::TFormHenkan(TBDEDatMod& dm, QWidget* parent) : QDialog(parent), FDM(dm), FHenkan(dm)
{
    // A newer window simply takes over the pointer, which is why the destructor checks whose it
    // is.
    FormHenkan = this;
    setObjectName(QStringLiteral("FormHenkan"));
    setWindowTitle(QStringLiteral("データ変換"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Ver1のデータの場所"), this), 0, 0);
    LbOldDir = HenkanBevel(this, "LbOldDir");
    grid->addWidget(LbOldDir, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("作成するデータの保存フォルダ"), this), 2, 0);
    LbPlace = HenkanBevel(this, "LbPlace");
    grid->addWidget(LbPlace, 3, 0);
    BtnChange = new QPushButton(QStringLiteral("変更"), this);
    BtnChange->setObjectName(QStringLiteral("BtnChange"));
    grid->addWidget(BtnChange, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("作成するデータの名前"), this), 4, 0);
    BvlLbNewName = HenkanBevel(this, "BvlLbNewName");
    grid->addWidget(BvlLbNewName, 5, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnStart = new QPushButton(QStringLiteral("開始"), this);
    BtnStart->setObjectName(QStringLiteral("BtnStart"));
    BtnStart->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnStart);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);

    // The progress panel lies over the whole window while the import runs.
    PnlProgress = new QFrame(this);
    PnlProgress->setObjectName(QStringLiteral("PnlProgress"));
    // The member is declared as a plain QWidget, which has no frame style, hence the cast.
    static_cast<QFrame*>(PnlProgress)->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Child widgets paint no background of their own by default; without this the covered controls
    // would show through the panel.
    PnlProgress->setAutoFillBackground(true);
    auto* panel = new QVBoxLayout(PnlProgress);
    panel->addStretch();
    panel->addWidget(new QLabel(QStringLiteral("変換中です。少々お待ちを、"), PnlProgress), 0, Qt::AlignHCenter);
    LbTable = new QLabel(PnlProgress);
    LbTable->setObjectName(QStringLiteral("LbTable"));
    panel->addWidget(LbTable, 0, Qt::AlignHCenter);
    ProgressBar = new QProgressBar(PnlProgress);
    ProgressBar->setRange(0, 100);
    panel->addWidget(ProgressBar);
    panel->addStretch();
    // Hidden explicitly, because a child widget otherwise appears together with its window.
    PnlProgress->hide();

    connect(BtnChange, &QPushButton::clicked, this, &TFormHenkan::BtnChangeClick);
    connect(BtnStart, &QPushButton::clicked, this, &TFormHenkan::BtnStartClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The default can be replaced by the caller. Qt reports a cancelled folder dialog as an empty
    // string, which becomes nullopt here.
    OnBrowseFolder = [this](const QString& caption, const QString& start) -> std::optional<QString> {
        const QString dir = QFileDialog::getExistingDirectory(this, caption, start);
        if (dir.isEmpty()) return std::nullopt;
        return dir;
    };
    // The list is filled by the dialog's OK button only, so after a cancel it is as the caller
    // passed it.
    RunKouza = [this](const QString& oldDir, TKouzaHenkanList& list) {
        TFormHenkanKouza form(this);
        form.FTragerDir = oldDir;
        form.FKouzaHenkanList = &list;
        return form.exec() == QDialog::Accepted;
    };
    FHenkan.OnChooseKouza = [this](const QString& oldDir, TKouzaHenkanList& list) {
        // The user types here: the ordinary cursor while the choice is open.
        const bool waiting = QApplication::overrideCursor() != nullptr;
        // Takes off one override cursor and puts one back after the choice, so the stack is as
        // deep as before and the restore in HenkanWaitCursor still finds its match.
        if (waiting) QApplication::restoreOverrideCursor();
        const bool chosen = RunKouza(oldDir, list);
        if (waiting) QApplication::setOverrideCursor(Qt::WaitCursor);
        return chosen;
    };
    FHenkan.OnLabel = [this](const QString& text) {
        LbTable->setText(text);
        // The import keeps the GUI thread busy, so without this the new text would not be painted
        // until it had finished. The same holds for the bar below.
        QApplication::processEvents();
    };
    FHenkan.OnProgress = [this](int percent) {
        ProgressBar->setValue(percent);
        QApplication::processEvents();
    };
}

TFormHenkan::~TFormHenkan()
{
    // An older window closing late must not clear the pointer of a newer one.
    if (FormHenkan == this) FormHenkan = nullptr;
}

void TFormHenkan::SetNewName(const QString& name)
{
    BvlLbNewName->setText(name);
}

QString TFormHenkan::NewName() const
{
    return BvlLbNewName->text();
}

void TFormHenkan::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once. Filling in the folders again would throw away a place
    // chosen with the change button.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TFormHenkan::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The panel is in no layout, so its size has to follow the window's by hand.
    PnlProgress->setGeometry(rect());
}

void TFormHenkan::FormShow()
{
    LbOldDir->setText(QDir::toNativeSeparators(FOldDir));
    const QString place = FDM.GetDataPlace();
    LbPlace->setText(QDir::toNativeSeparators(place));
    // The name must be set before the window is shown, since it goes into the path here: place
    // "/data" and name "Book" give "/data/Book". A later SetNewName changes the label but not this
    // folder.
    FNewDir = QDir(place).filePath(NewName());
}

void TFormHenkan::BtnChangeClick()
{
    if (!OnBrowseFolder) return;
    const std::optional<QString> picked =
        OnBrowseFolder(QStringLiteral("作成するデータの保存フォルダを指定してください。"), LbPlace->text());
    if (!picked) return;
    const QString chosen = QDir::cleanPath(*picked);
    LbPlace->setText(QDir::toNativeSeparators(chosen));
    // A chosen place gets a subfolder of its own: "/x" and the name "Book" give
    // "/x/ZumiVantorDir/Book". The label and the setting keep the plain "/x".
    FNewDir = QDir(QDir(chosen).filePath(QStringLiteral("ZumiVantorDir"))).filePath(NewName());
    // mkpath also creates missing parents and succeeds when the folder is already there. A failure
    // closes the window with No before the new place is stored.
    if (!QDir().mkpath(FNewDir)) {
        zk::showError(QStringLiteral("フォルダの作成に失敗しました。"));
        done(Ver1ResultNo);
        return;
    }
    // The documents folder is stored as an empty entry rather than as a path; every other place is
    // stored in full.
    const bool documents = SameFolder(chosen, GetSpecialFolderPath(TSpecialFolder::Documents));
    FDM.Registry().SetData(QStringLiteral("CurrentFolders"), QStringLiteral("DataPlace"), documents ? QString() : chosen);
}

void TFormHenkan::BtnStartClick()
{
    // The size is set before showing, and raise() puts the panel above the controls it is to
    // cover.
    PnlProgress->setGeometry(rect());
    PnlProgress->show();
    PnlProgress->raise();
    ChangeToVantorData();
}

bool TFormHenkan::ChangeToVantorData()
{
    bool ok = false;
    {
        // The inner block ends the wait cursor before the panel is hidden and the window closes.
        HenkanWaitCursor wait;
        ok = FHenkan.ChangeToVantorData(FOldDir, FNewDir, NewName());
    }
    PnlProgress->hide();
    // No differs from the Rejected of the cancel button, so the caller can tell a failed import
    // from one that was never started.
    done(ok ? Ver1ResultOK : Ver1ResultNo);
    return ok;
}

}  // namespace zk::ver1
