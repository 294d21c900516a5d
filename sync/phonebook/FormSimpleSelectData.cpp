/*
 * Shows a modal dialog that lists the registered books by name and lets the user pick one. The
 * widgets are built once in the constructor; the list is filled at the first show, starting from
 * the current book name kept in the settings. Each row change parses that book's connection string
 * into display fields the user cannot edit, and moves FSelectData along with it. The select button
 * takes the row over once more and accepts; cancel just rejects.
 */
#include "FormSimpleSelectData.h"

#include "AppRegistry.h"
#include "ConnectionString.h"
#include "Prompt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QLineEdit* readOnlyEdit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    // Tab skips these fields, while a click can still focus one to scroll through a long text.
    e->setFocusPolicy(Qt::ClickFocus);
    return e;
}

}  // namespace

// Delegates with the application's own book list and settings. In the initializer FSelectData
// means the parameter, which hides the member of the same name.
TFormSimpleSelectData::TFormSimpleSelectData(QString& FSelectData, QWidget* parent)
    : TFormSimpleSelectData(FSelectData, parent, AppBookList(), AppSettings())
{
}

TFormSimpleSelectData::TFormSimpleSelectData(QString& selectData, QWidget* parent, TBookList books,
                                             TMyRegistryIniFile& settings)
    : QDialog(parent), FSelectData(selectData), FBooks(std::move(books)), FSettings(settings)
{
    setObjectName(QStringLiteral("FormSimpleSelectData"));
    setWindowTitle(SimpleSelectText::Caption);
    build();
}

void TFormSimpleSelectData::build()
{
    auto* label = new QLabel(SimpleSelectText::Prompt, this);
    FLBXData = new QListWidget(this);
    FLBXData->setObjectName(QStringLiteral("LBXData"));
    FLBXData->setMinimumWidth(200);
    // Two signals feed select(): a click on the row that is already current raises no
    // currentRowChanged, and a keyboard move raises no itemClicked. A click on a new row may run
    // it twice with the same result.
    connect(FLBXData, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { select(FLBXData->row(item)); });
    connect(FLBXData, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) select(row);
    });

    FGbMode = new QGroupBox(QStringLiteral("DBモード"), this);
    FRbLocal = new QRadioButton(QStringLiteral("ローカル占有（デフォルト）"), FGbMode);
    FRbServer = new QRadioButton(QStringLiteral("サーバー共有"), FGbMode);
    auto* mode = new QHBoxLayout(FGbMode);
    mode->addWidget(FRbLocal);
    mode->addWidget(FRbServer);
    mode->addStretch(1);
    // The disabled group locks both radio buttons against the user; select() still sets them from
    // code.
    FGbMode->setEnabled(false);

    FEdServerName = readOnlyEdit(this, QStringLiteral("EdServerName"));
    FEdPort = readOnlyEdit(this, QStringLiteral("EdPort"));
    FEdUserId = readOnlyEdit(this, QStringLiteral("EdUserId"));
    FEdPassword = readOnlyEdit(this, QStringLiteral("EdPassword"));
    FEdPassword->setEchoMode(QLineEdit::Password);
    FEditDB = readOnlyEdit(this, QStringLiteral("EditDB"));
    FEditDB->setMinimumWidth(280);
    FCbInterBase = new QCheckBox(QStringLiteral("スマホ版データ"), this);
    FCbInterBase->setEnabled(false);

    auto* grid = new QGridLayout;
    grid->addWidget(FGbMode, 0, 0, 1, 2);
    const struct {
        const char* caption;
        QLineEdit* edit;
        bool server;
    } rows[] = {{"サーバー名", FEdServerName, true},
                {"ポート", FEdPort, true},
                {"ユーザー名", FEdUserId, true},
                {"パスワード", FEdPassword, true},
                {"データファイル名", FEditDB, false}};
    int r = 1;
    for (const auto& row : rows) {
        auto* caption = new QLabel(QString::fromUtf8(row.caption), this);
        grid->addWidget(caption, r, 0);
        grid->addWidget(row.edit, r, 1);
        // Caption and field are kept together so that select() can grey them as a pair. The file
        // name row stays out because a local book has one too.
        if (row.server) FServerWidgets << caption << row.edit;
        ++r;
    }
    grid->addWidget(FCbInterBase, r, 1);

    FBtnSelect = new QPushButton(QStringLiteral("選択"), this);
    FBtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    FBtnSelect->setDefault(true);
    connect(FBtnSelect, &QPushButton::clicked, this, &TFormSimpleSelectData::choose);
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FBtnSelect);
    buttons->addWidget(FBtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->addWidget(label);
    layout->addWidget(FLBXData, 1);
    layout->addLayout(grid);
    layout->addSpacing(4);
    layout->addLayout(buttons);
}

void TFormSimpleSelectData::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can get further show events, for example when restored; filling again would throw
    // away the user's row.
    if (FShown) return;
    FShown = true;
    fill();
}

void TFormSimpleSelectData::fill()
{
    FSelectData = ReadCurrentDataName(FSettings);
    FNames = FBooks.Names();
    {
        // Signals are blocked while the list changes, so select() runs just once, at the end of
        // fill().
        const QSignalBlocker block(FLBXData);
        FLBXData->clear();
        FLBXData->addItems(FNames);
    }
    int index = -1;
    // Case is ignored and the first match wins: with books "A" and "B" and a stored "b", index
    // becomes 1 and select() sets FSelectData to "B". Without a match the first book is taken.
    for (int i = 0; i < FNames.size() && index < 0; ++i)
        if (FNames[i].compare(FSelectData, Qt::CaseInsensitive) == 0) index = i;
    if (index < 0 && !FNames.isEmpty()) index = 0;
    if (index < 0) {
        FSelectData.clear();
        return;
    }
    {
        const QSignalBlocker block(FLBXData);
        FLBXData->setCurrentRow(index);
    }
    select(index);
}

void TFormSimpleSelectData::select(int row)
{
    // Rows index FNames directly, so the list must keep the order of FNames.
    if (row < 0 || row >= FNames.size()) return;
    FSelectData = FNames[row];
    TServerType serverType = stLocal;
    QString server, port, user, password, database;
    bool interBase = false;
    ParseConnectionString(FBooks.ConnectString(FSelectData), serverType, server, port, user, password, database,
                          interBase);
    const bool isServer = serverType == stServer;
    FRbLocal->setChecked(!isServer);
    FRbServer->setChecked(isServer);
    // A local book shows no login: it uses the program's default one.
    FEdServerName->setText(isServer ? server : QString());
    // An empty port is displayed as 3050, the usual Firebird port; the registered connection
    // string is not changed.
    FEdPort->setText(isServer ? (port.isEmpty() ? QStringLiteral("3050") : port) : QString());
    FEdUserId->setText(isServer ? user : QString());
    FEdPassword->setText(isServer ? password : QString());
    FEditDB->setText(database);
    FEditDB->setCursorPosition(0);
    FCbInterBase->setChecked(interBase);
    for (QWidget* w : FServerWidgets) w->setEnabled(isServer);
}

void TFormSimpleSelectData::choose()
{
    const int row = FLBXData->currentRow();
    // A row can stay current after Ctrl+click has deselected it, so both conditions are tested.
    if (row < 0 || FLBXData->selectedItems().isEmpty()) {
        zk::showError(SimpleSelectText::Prompt);
        return;
    }
    select(row);
    accept();
}

bool ShowSimpleSelectData(QString& selectData, QWidget* owner)
{
    auto* form = new TFormSimpleSelectData(selectData, owner);
    // exec() holds this attribute back while it runs and deletes the form before returning its
    // result, so the form must not be touched afterwards.
    form->setAttribute(Qt::WA_DeleteOnClose);
    return form->exec() == QDialog::Accepted;
}
