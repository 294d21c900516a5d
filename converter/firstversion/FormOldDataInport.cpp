/*
 * Asks where the first-version data lies and closes with OK only when the folder exists and
 * FirstMissingVer1Table finds nothing missing. Radio choices and the folder box feed UpdateNext,
 * which switches the Next button; BtnNextClick then picks the folder, checks it, stores it in
 * FOldDir and accepts. Browsing goes through the OnBrowseFolder callback, so the system dialog can
 * be replaced. Callers read FOldDir after the dialog was accepted.
 */
#include "FormOldDataInport.h"

#include "Prompt.h"
#include "Ver1Tables.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zk::ver1 {

TFormOldDataInport* FormOldDataInport = nullptr;

namespace {
const QString kInportFolderCaption = QStringLiteral("データフォルダを指定してください。");
const QString kInportWarning = QStringLiteral(
    "指定されたフォルダは実際のデータの場所とは異なる可能性があります。\r\n\r\n変換完了後、正しく変換されたか確認してください。\r\n"
    "データが異なる場合は、ずみか君Ver1のバックアップ機能でデータを別の場所に取り出し、\r\nそのフォルダを指定してください。");
}  // namespace

TFormOldDataInport::TFormOldDataInport(QWidget* parent) : QDialog(parent)
{
    // The newest dialog takes the global pointer; the destructor clears it only if it still points
    // to that dialog, so an older one going away does not unhook a newer one.
    FormOldDataInport = this;
    setObjectName(QStringLiteral("FormOldDataInport"));
    setWindowTitle(QStringLiteral("Ver1データのインポート"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // One group for the three choices gives a single buttonToggled signal to listen to. A change
    // fires it twice (old off, new on), which does no harm as UpdateNext just recomputes.
    auto* group = new QButtonGroup(this);
    auto choice = [&](const QString& text, const char* name, int row) {
        auto* rb = new QRadioButton(text, this);
        rb->setObjectName(QLatin1String(name));
        group->addButton(rb);
        grid->addWidget(rb, row, 0, 1, 3);
        return rb;
    };
    RbZumika = choice(QStringLiteral("ずみか君"), "RbZumika", 0);
    LbZumika = new QLabel(this);
    grid->addWidget(LbZumika, 1, 1, 1, 2);
    RbWisp = choice(QStringLiteral("ずみか君 Wisp"), "RbWisp", 2);
    LbWisp = new QLabel(this);
    grid->addWidget(LbWisp, 3, 1, 1, 2);
    RbOther = choice(QStringLiteral("その他の場所"), "RbOther", 4);
    grid->addWidget(new QLabel(kInportFolderCaption, this), 5, 1, 1, 2);
    EdFolder = new QLineEdit(this);
    EdFolder->setObjectName(QStringLiteral("EdFolder"));
    EdFolder->setMinimumWidth(320);
    grid->addWidget(EdFolder, 6, 1);
    BtnBrowse = new QPushButton(QStringLiteral("参照"), this);
    BtnBrowse->setObjectName(QStringLiteral("BtnBrowse"));
    grid->addWidget(BtnBrowse, 6, 2);
    grid->setColumnMinimumWidth(0, 20);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnNext = new QPushButton(QStringLiteral("次へ"), this);
    BtnNext->setObjectName(QStringLiteral("BtnNext"));
    BtnNext->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnNext);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);

    // No program is recorded as installed: both program choices stay off.
    const QString programs[2] = {QString(), QString()};
    QRadioButton* boxes[2] = {RbZumika, RbWisp};
    QLabel* labels[2] = {LbZumika, LbWisp};
    // Checked before the loop, so that a non-empty program folder would take the choice over; with
    // both empty this one stays selected.
    RbOther->setChecked(true);
    for (int i = 0; i < 2; ++i) {
        FProgramDir[i] = programs[i];
        boxes[i]->setEnabled(!programs[i].isEmpty());
        labels[i]->setText(programs[i]);
        if (!programs[i].isEmpty()) boxes[i]->setChecked(true);
    }

    EdFolder->installEventFilter(this);
    connect(EdFolder, &QLineEdit::textChanged, this, [this] { UpdateNext(); });
    connect(group, &QButtonGroup::buttonToggled, this, [this] { UpdateNext(); });
    connect(BtnNext, &QPushButton::clicked, this, &TFormOldDataInport::BtnNextClick);
    connect(BtnBrowse, &QPushButton::clicked, this, &TFormOldDataInport::BtnBrowseClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The Qt dialog returns an empty string on cancel; it becomes nullopt here so BtnBrowseClick
    // leaves the typed text alone.
    OnBrowseFolder = [this](const QString& caption, const QString& start) -> std::optional<QString> {
        const QString dir = QFileDialog::getExistingDirectory(this, caption, start);
        if (dir.isEmpty()) return std::nullopt;
        return dir;
    };
    // The starting state was set before the signals were connected, so the button needs this first
    // call.
    UpdateNext();
}

TFormOldDataInport::~TFormOldDataInport()
{
    if (FormOldDataInport == this) FormOldDataInport = nullptr;
}

bool TFormOldDataInport::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the folder box selects its radio button. The event is passed on afterwards, or the
    // box would miss its own focus handling.
    if (watched == EdFolder && event->type() == QEvent::FocusIn) RbOther->setChecked(true);
    return QDialog::eventFilter(watched, event);
}

void TFormOldDataInport::UpdateNext()
{
    // Only a blank folder under the third choice blocks the button: "  " trims to nothing and
    // disables it, while a wrong path is caught on the click.
    BtnNext->setEnabled(!(RbOther->isChecked() && EdFolder->text().trimmed().isEmpty()));
}

void TFormOldDataInport::BtnBrowseClick()
{
    // Calling an empty std::function would throw.
    if (!OnBrowseFolder) return;
    if (const std::optional<QString> dir = OnBrowseFolder(kInportFolderCaption, EdFolder->text())) {
        EdFolder->setText(*dir);
        RbOther->setChecked(true);
    }
}

void TFormOldDataInport::BtnNextClick()
{
    const bool fromProgram = !RbOther->isChecked();
    const QString folder = RbZumika->isChecked() ? FProgramDir[0]
                           : RbWisp->isChecked() ? FProgramDir[1]
                                                 : EdFolder->text().trimmed();
    // A program choice without a folder ends here quietly.
    if (folder.isEmpty()) return;
    if (!QFileInfo(folder).isDir()) {
        zk::showError(QStringLiteral("指定されたフォルダは存在しません。"));
        return;
    }
    // Checked after the folder test, so a wrong path is not reported as a missing table. Both
    // errors leave the dialog open and FOldDir unchanged.
    const QString missing = FirstMissingVer1Table(folder);
    if (!missing.isEmpty()) {
        zk::showError(missing + QStringLiteral(" がありません。"));
        return;
    }
    if (fromProgram) zk::showMessage(kInportWarning, zk::MsgType::Warning);
    // Stored before accept, which ends the dialog and lets the caller read it.
    FOldDir = folder;
    accept();
}

}  // namespace zk::ver1
