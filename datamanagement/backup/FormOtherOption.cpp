/*
 * Builds the settings dialog in code, fills it from the stored settings and writes the edited
 * values back only on OK. The 変更 buttons just replace the text of their edit, so cancelling leaves
 * the stored values untouched by the editing. Ok() checks the backup folder, then the data folder,
 * and stores all three values together once both have passed. The folder chooser is a function
 * that SetFolderDialog can replace, so the dialog also runs without the system's folder window.
 */
#include "FormOtherOption.h"

#include "AppRegistry.h"
#include "BackUpFile.h"
#include "OkCancelButtons.h"
#include "Prompt.h"
#include "ShapeButtons.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
namespace txt {
const QString DataPlaceCaption = QStringLiteral("既定のデータフォルダを指定してください。");
const QString BackUpPlaceCaption = QStringLiteral("自動バックアップ先のフォルダを指定してください。");
const QString NoBackUpPlace = QStringLiteral("自動バックアップ先のフォルダは存在しません。");
const QString NoDataPlace = QStringLiteral("既定のデータフォルダは存在しません。");
}  // namespace txt

// The blank test has to come first: QDir of an empty path means the current directory, which
// exists, so an empty edit would pass. mkpath makes missing parents too, and fails when a plain
// file has the name.
bool folderReady(const QString& folder)
{
    return !folder.trimmed().isEmpty() && (QDir(folder).exists() || QDir().mkpath(folder));
}
}  // namespace

TFormOtherOption::TFormOtherOption(QWidget* parent) : TSimpleCommonForm(parent)
{
    setObjectName(QStringLiteral("FormOtherOption"));
    setWindowTitle(QStringLiteral("その他の設定"));
    FFolderDialog = [this](const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(this, caption, start);
    };

    auto* groupData = new QGroupBox(QStringLiteral("１．規定のデータフォルダ"), this);
    // The path can be typed as well as chosen, which is why Ok() checks the text again.
    FDEDefaultDataPlace = new QLineEdit(groupData);
    FDEDefaultDataPlace->setObjectName(QStringLiteral("DEDefaultDataPlace"));
    FDEDefaultDataPlace->setMinimumWidth(320);
    auto* btnData = new QPushButton(QStringLiteral("変更"), groupData);
    btnData->setObjectName(QStringLiteral("BtnChangeDataPlace"));
    auto* dataRow = new QHBoxLayout(groupData);
    dataRow->addWidget(FDEDefaultDataPlace, 1);
    dataRow->addWidget(btnData);

    auto* groupBackUp = new QGroupBox(QStringLiteral("２．自動バックアップ設定"), this);
    FSpinEdit1 = new QSpinBox(groupBackUp);
    FSpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    // setValue() clamps to this range: a stored 1500 would show as 999, and OK would then store
    // 999.
    FSpinEdit1->setRange(0, 999);
    FEditAutoBackUpPlace = new QLineEdit(groupBackUp);
    FEditAutoBackUpPlace->setObjectName(QStringLiteral("EditAutoBackUpPlace"));
    auto* btnBackUp = new QPushButton(QStringLiteral("変更"), groupBackUp);
    btnBackUp->setObjectName(QStringLiteral("BtnChangeAutoBackUpPlace"));
    auto* grid = new QGridLayout(groupBackUp);
    grid->addWidget(new QLabel(QStringLiteral("保存数"), groupBackUp), 0, 0);
    grid->addWidget(FSpinEdit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("(0で自動バックアップを停止します。)"), groupBackUp), 0, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("保存場所"), groupBackUp), 1, 0);
    grid->addWidget(FEditAutoBackUpPlace, 1, 1, 1, 2);
    grid->addWidget(btnBackUp, 1, 3);
    grid->setColumnStretch(2, 1);

    TOkCancelButtons buttons = MakeOkCancelButtons(this, [this] { Ok(); }, [this] { reject(); });
    auto* top = new QVBoxLayout(this);
    top->addWidget(groupData);
    top->addWidget(groupBackUp);
    top->addLayout(buttons.Row);

    connect(btnData, &QPushButton::clicked, this, [this] { ChangeDataPlace(); });
    connect(btnBackUp, &QPushButton::clicked, this, [this] { ChangeAutoBackUpPlace(); });

    FSpinEdit1->setValue(AutoBackUpCount());
    FEditAutoBackUpPlace->setText(GetAutoBackUpPlace());
    FDEDefaultDataPlace->setText(GetDataPlace());
    ApplyAppliFont();
}

void TFormOtherOption::ChangeDataPlace()
{
    const QString chosen = FFolderDialog(txt::DataPlaceCaption, FDEDefaultDataPlace->text());
    // An empty answer is a cancelled dialog and keeps the present text.
    if (!chosen.isEmpty()) FDEDefaultDataPlace->setText(QDir::toNativeSeparators(chosen));
}

void TFormOtherOption::ChangeAutoBackUpPlace()
{
    const QString chosen = FFolderDialog(txt::BackUpPlaceCaption, FEditAutoBackUpPlace->text());
    if (!chosen.isEmpty()) FEditAutoBackUpPlace->setText(QDir::toNativeSeparators(chosen));
}

void TFormOtherOption::Ok()
{
    // Trimmed once here, so the folder that is made and the value that is stored have the same
    // name.
    const QString backUpPlace = FEditAutoBackUpPlace->text().trimmed();
    if (!folderReady(backUpPlace)) {
        zk::showError(txt::NoBackUpPlace);
        return;
    }
    const QString dataPlace = FDEDefaultDataPlace->text().trimmed();
    // By now the backup folder may have been made although nothing is stored; the next OK simply
    // finds it there.
    if (!folderReady(dataPlace)) {
        zk::showError(txt::NoDataPlace);
        return;
    }
    TMyRegistryIniFile& reg = AppSettings();
    reg.WriteInteger(BackUpKeys::Section, BackUpKeys::AutoBackUpCount, FSpinEdit1->value());
    reg.WriteString(BackUpKeys::Section, BackUpKeys::BackUpPlace, backUpPlace);
    reg.WriteString(RegKeys::CurrentData, RegKeys::DataPlace, dataPlace);
    accept();
}

void ShowOtherOption(QWidget* parent)
{
    // Ok() stores the values itself, so the result of exec() is not needed.
    TFormOtherOption form(parent);
    form.exec();
}
