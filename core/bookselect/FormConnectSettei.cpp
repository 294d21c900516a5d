/*
 * Builds the dialog that edits one book's connection settings and passes its values to and from a
 * TConnectSetteiModel, which does the checking, saving and testing. modelToFields fills the
 * widgets from the model; fieldsToModel copies them back and has to run before the model saves or
 * tests, since the model does not see typed text by itself. The server radio button drives
 * applyMode, which keeps the model's mode in step and decides which fields can be used.
 */
#include "FormConnectSettei.h"

#include "AppRegistry.h"
#include "FormBase.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Logins are typed in plain ASCII: the input method stays closed.
void CloseInputMethod(QLineEdit* e)
{
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    e->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
}

}  // namespace

TFormConnectSettei::TFormConnectSettei(QWidget* parent, TBookList books) : QDialog(parent), FModel(std::move(books))
{
    setObjectName(QStringLiteral("FormConnectSettei"));
    setWindowTitle(QStringLiteral("接続設定"));
    setFont(AppliFont());

    FEdName = new QLineEdit(this);
    FEdName->setObjectName(QStringLiteral("EdName"));
    auto* mode = new QGroupBox(QStringLiteral("DBモード"), this);
    FRbLocal = new QRadioButton(QStringLiteral("ローカル占有（標準）"), mode);
    FRbServer = new QRadioButton(QStringLiteral("サーバー共有"), mode);
    auto* modeLayout = new QHBoxLayout(mode);
    modeLayout->addWidget(FRbLocal);
    modeLayout->addWidget(FRbServer);
    modeLayout->addStretch(1);

    FEdServerName = new QLineEdit(this);
    FEdServerName->setObjectName(QStringLiteral("EdServerName"));
    FEdPort = new QLineEdit(this);
    FEdPort->setObjectName(QStringLiteral("EdPort"));
    FEdPort->setMaximumWidth(90);
    FEdUserId = new QLineEdit(this);
    FEdUserId->setObjectName(QStringLiteral("EdUserId"));
    CloseInputMethod(FEdUserId);
    FEdPassword = new QLineEdit(this);
    FEdPassword->setObjectName(QStringLiteral("EdPassword"));
    FEdPassword->setEchoMode(QLineEdit::Password);
    CloseInputMethod(FEdPassword);
    // Setting hints replaces the whole set, so the ones from CloseInputMethod are read back and
    // kept. This comes after that call, which would otherwise wipe the hidden and sensitive flags.
    FEdPassword->setInputMethodHints(FEdPassword->inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData);
    FEditDB = new QLineEdit(this);
    FEditDB->setObjectName(QStringLiteral("EditDB"));
    FEditDB->setMinimumWidth(320);
    FBtnBrowse = new QToolButton(this);
    FBtnBrowse->setText(QStringLiteral("..."));
    // The layout keeps its place, so the window does not jump with the mode.
    QSizePolicy keep = FBtnBrowse->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    FBtnBrowse->setSizePolicy(keep);
    FCbInterBase = new QCheckBox(QStringLiteral("スマホ版"), this);
    // Though hidden, the box still carries the entry's InterBase flag: modelToFields sets it and
    // fieldsToModel reads it, so the flag survives an edit.
    FCbInterBase->hide();
    FLbServerName = new QLabel(QStringLiteral("サーバー名"), this);
    FLbPort = new QLabel(QStringLiteral("ポート"), this);
    FLbUserId = new QLabel(QStringLiteral("ユーザー名"), this);
    FLbPassword = new QLabel(QStringLiteral("パスワード"), this);

    auto* file = new QHBoxLayout;
    file->setSpacing(2);
    file->addWidget(FEditDB, 1);
    file->addWidget(FBtnBrowse);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("家計簿名"), this), 0, 0);
    grid->addWidget(FEdName, 0, 1, 1, 3);
    grid->addWidget(mode, 1, 0, 1, 4);
    grid->addWidget(FLbServerName, 2, 0);
    grid->addWidget(FEdServerName, 2, 1);
    grid->addWidget(FLbPort, 2, 2);
    grid->addWidget(FEdPort, 2, 3);
    grid->addWidget(FLbUserId, 3, 0);
    grid->addWidget(FEdUserId, 3, 1);
    grid->addWidget(FLbPassword, 3, 2);
    grid->addWidget(FEdPassword, 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("データファイル名"), this), 4, 0);
    grid->addLayout(file, 4, 1, 1, 3);
    grid->addWidget(FCbInterBase, 5, 1);
    grid->setColumnStretch(1, 1);

    FBtnSave = new QPushButton(QStringLiteral("保存"), this);
    FBtnTest = new QPushButton(QStringLiteral("接続テスト"), this);
    FBtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    FBtnSave->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FBtnTest);
    buttons->addStretch(1);
    buttons->addWidget(FBtnSave);
    buttons->addWidget(FBtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // The two radio buttons exclude each other within their group box, so the server button's
    // signal reports a switch in either direction.
    connect(FRbServer, &QRadioButton::toggled, this, [this] { applyMode(); });
    connect(FBtnBrowse, &QToolButton::clicked, this, &TFormConnectSettei::browse);
    connect(FBtnSave, &QPushButton::clicked, this, [this] {
        fieldsToModel();
        // A refused or failed save leaves the dialog open with the typed values intact.
        if (FModel.Save()) accept();
    });
    connect(FBtnTest, &QPushButton::clicked, this, [this] {
        // The test runs on the values as typed, saved or not. Its result is not needed here
        // because the model shows the outcome itself.
        fieldsToModel();
        FModel.TestConnection();
    });
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    TCommonForm::ApplySkin(*this);
    // A fresh entry is in local mode, so this checks the local button and disables the server
    // fields before the dialog is first shown.
    modelToFields();
}

void TFormConnectSettei::SetDataName(const QString& name)
{
    FModel.SetDataName(name);
    modelToFields();
}

// Trimmed just as the model trims it, so after a save the caller gets the name the entry was
// stored under.
QString TFormConnectSettei::DataName() const
{
    return FEdName->text().trimmed();
}

// Server fields are copied in local mode too; they stay out of the connection string, which takes
// them only in server mode.
void TFormConnectSettei::fieldsToModel()
{
    FModel.Name = FEdName->text();
    TBookConnection& c = FModel.Entry;
    c.ServerMode = FRbServer->isChecked();
    c.ServerName = FEdServerName->text();
    c.Port = FEdPort->text();
    c.UserId = FEdUserId->text();
    c.Password = FEdPassword->text();
    c.Database = FEditDB->text();
    c.InterBase = FCbInterBase->isChecked();
}

void TFormConnectSettei::modelToFields()
{
    const TBookConnection& c = FModel.Entry;
    FEdName->setText(FModel.Name);
    {
        // Keeps applyMode from running while the other fields still show the previous entry; it is
        // called once at the end instead.
        const QSignalBlocker block(FRbServer);
        // Qt ignores unchecking the checked button of an exclusive group, so this line does the
        // switch to local and the next one the switch to server.
        FRbLocal->setChecked(!c.ServerMode);
        FRbServer->setChecked(c.ServerMode);
    }
    FEdServerName->setText(c.ServerName);
    FEdPort->setText(c.Port);
    FEdUserId->setText(c.UserId);
    FEdPassword->setText(c.Password);
    FEditDB->setText(c.Database);
    FCbInterBase->setChecked(c.InterBase);
    applyMode();
}

void TFormConnectSettei::applyMode()
{
    const bool server = FRbServer->isChecked();
    // True only after the user switched modes; when called from modelToFields both sides agree.
    // The typed text is saved to the model first, then an empty port gets its default: switching a
    // new local entry to server shows 3050, while a typed 3051 stays.
    if (server != FModel.Entry.ServerMode) {
        fieldsToModel();
        FModel.Entry.SetServerMode(server);
        FEdPort->setText(FModel.Entry.Port);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{FEdServerName, FEdPort, FEdUserId, FEdPassword, FLbServerName,
                                                      FLbPort, FLbUserId, FLbPassword})
        w->setEnabled(server);
    // The file dialog browses from this machine, so it is offered only for a local book.
    FBtnBrowse->setVisible(!server);
}

void TFormConnectSettei::browse()
{
    // Starts in the folder of the file now entered. If the field is empty or that folder no longer
    // exists, the data folder is used instead.
    QString folder = QFileInfo(FEditDB->text()).absolutePath();
    if (FEditDB->text().isEmpty() || !QFileInfo(folder).isDir()) folder = GetDataPlace();
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("データファイル選択"), folder,
                                                      QStringLiteral("データファイル (*.fdb)"));
    // A cancelled dialog returns an empty string and leaves the field alone. Qt returns paths with
    // forward slashes, hence the conversion to the platform's form.
    if (!file.isEmpty()) FEditDB->setText(QDir::toNativeSeparators(file));
}
