/*
 * Builds the settings dialog, fills it from the stored values and writes them back through
 * AppSettings(). Changes take two paths: a picked style takes effect and is stored at once, so
 * Cancel doesn't undo it, while the folders and the count wait for BtnOKClick. That method checks
 * both folders before it writes anything and closes the dialog only after the last write.
 * ApplyStoredSyncStyle works without the dialog on the same stored name.
 */
#include "FoSettei.h"
#include "AppRegistry.h"
#include "Exceptions.h"
#include "MyRegistryIniFile.h"
#include "Prompt.h"
#include "SyncFiles.h"
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace {
// Usable: it exists (made with its parents when missing) and takes files.
bool setteiFolderUsable(const QString& folder)
{
    // The order counts: a missing folder isn't writable, so it has to be made before the question.
    // Checking a path therefore may create it, even if OK is then refused for the other folder.
    return MakeOwnFolder(folder) && QFileInfo(folder).isWritable();
}
}  // namespace

QString StoredSyncStyle()
{
    return AppSettings().ReadString(SyncKeys::Section, SetteiText::StyleName, SetteiText::DefaultStyle);
}

void ApplyStoredSyncStyle()
{
    const QString name = StoredSyncStyle();
    for (const QString& key : QStyleFactory::keys())
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            // Passes Qt's own spelling of the name, so a stored "fusion" selects "Fusion".
            QApplication::setStyle(key);
            return;
        }
}

TFoSettei::TFoSettei(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(SetteiText::Caption);
    setMinimumWidth(480);
    auto* col = new QVBoxLayout(this);
    FCmbStyle = new QComboBox(this);
    col->addWidget(FCmbStyle);

    auto* work = new QHBoxLayout;
    work->addWidget(new QLabel(QStringLiteral("作業フォルダ"), this));
    FEdWorkDir = new QLineEdit(this);
    work->addWidget(FEdWorkDir, 1);
    FBtnWorkDir = new QPushButton(QStringLiteral("参照"), this);
    work->addWidget(FBtnWorkDir);
    col->addLayout(work);

    auto* group = new QGroupBox(QStringLiteral("自動バックアップ設定"), this);
    auto* grid = new QGridLayout(group);
    auto* hint = new QLabel(QStringLiteral("スマホの家計簿を入れ替える前に今の家計簿をPCに保存しておきます。"), group);
    hint->setWordWrap(true);
    grid->addWidget(hint, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("保存数"), group), 1, 0);
    FSpnCount = new QSpinBox(group);
    // The spin box clamps what it is given: a stored 150 shows as 100, and OK then stores 100. At
    // 0 no automatic backups are made.
    FSpnCount->setRange(0, 100);
    grid->addWidget(FSpnCount, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("保存場所"), group), 2, 0);
    FEdBackupDir = new QLineEdit(group);
    grid->addWidget(FEdBackupDir, 2, 1);
    FBtnBackupDir = new QPushButton(QStringLiteral("参照"), group);
    grid->addWidget(FBtnBackupDir, 2, 2);
    col->addWidget(group);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FBtnOK = new QPushButton(QStringLiteral("OK"), this);
    FBtnOK->setDefault(true);
    FBtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(FBtnOK);
    buttons->addWidget(FBtnCancel);
    col->addLayout(buttons);

    FSpnCount->setValue(GetAutoBackupCount());
    FEdBackupDir->setText(GetAutoBackupFolder());
    // An unusable work folder raises here. Uncaught, that would keep the dialog from opening, and
    // with it the place where the folder can be changed.
    try {
        FEdWorkDir->setText(GetWorkFolder());
    } catch (const zk::Exception&) {
        // Shown as stored, so that the user can mend it here.
        FEdWorkDir->setText(AppSettings().ReadString(SyncKeys::Section, SyncKeys::WorkDir, QString()));
    }

    const QStringList styles = QStyleFactory::keys();
    FCmbStyle->addItems(styles);
    const QString stored = StoredSyncStyle();
    // The first entry is the fallback when no style has the stored name, so the list may show a
    // style other than the one in use. With no styles at all, -1 leaves the box without a
    // selection.
    int index = 0;
    for (int i = 0; i < styles.size(); ++i)
        if (styles[i].compare(stored, Qt::CaseInsensitive) == 0) index = i;
    FCmbStyle->setCurrentIndex(styles.isEmpty() ? -1 : index);
    // Bound only now: filling the list changes nothing.
    connect(FCmbStyle, &QComboBox::currentIndexChanged, this, &TFoSettei::styleChanged);

    connect(FBtnWorkDir, &QPushButton::clicked, this, [this] { browse(FEdWorkDir, SetteiText::WorkPrompt); });
    connect(FBtnBackupDir, &QPushButton::clicked, this, [this] { browse(FEdBackupDir, SetteiText::BackupPrompt); });
    connect(FBtnOK, &QPushButton::clicked, this, &TFoSettei::BtnOKClick);
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFoSettei::browse(QLineEdit* edit, const QString& prompt)
{
    // Both buttons end here. An empty answer means cancel and leaves the typed folder alone.
    const QString chosen = FBrowse ? FBrowse(prompt, edit->text())
                                   : QFileDialog::getExistingDirectory(this, prompt, edit->text());
    if (!chosen.isEmpty()) edit->setText(chosen);
}

void TFoSettei::styleChanged(int index)
{
    const QString name = FCmbStyle->itemText(index);
    // The text is empty when the selection is cleared and the index is -1.
    if (name.isEmpty()) return;
    // Applied before it is stored: if storing fails, the user sees the message but keeps the new
    // style for this run.
    QApplication::setStyle(name);
    try {
        AppSettings().SetData(SyncKeys::Section, SetteiText::StyleName, name);
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    }
}

void TFoSettei::BtnOKClick()
{
    const QString work = FEdWorkDir->text().trimmed();
    const QString backup = FEdBackupDir->text().trimmed();
    // Both folders are checked before the first write, so a refused OK leaves the settings as they
    // were and the dialog open for correction.
    if (!setteiFolderUsable(work)) {
        zk::showError(SetteiText::BadWork);
        return;
    }
    if (!setteiFolderUsable(backup)) {
        zk::showError(SetteiText::BadBackup);
        return;
    }
    try {
        TMyRegistryIniFile& settings = AppSettings();
        settings.SetData(SyncKeys::Section, SyncKeys::AutoBackUpCount, qint32(FSpnCount->value()));
        settings.SetData(SyncKeys::Section, SyncKeys::BackUpPlace, backup);
        settings.SetData(SyncKeys::Section, SyncKeys::WorkDir, work);
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
        return;
    }
    // Reached only when all three values are stored; a failed write returns above with the dialog
    // still open.
    accept();
}
