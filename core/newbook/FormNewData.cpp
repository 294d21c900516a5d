/*
 * Runs a two-page dialog: the first page starts the wizard for an empty book or leads to the
 * second, which lists the registered books and starts a copy of one. The settings are read once,
 * at construction, into a list of names and connection strings that runs parallel to the rows of
 * the list widget, so a row number indexes both. Choosing a row fills the read-only connection
 * fields and enables the start button. Both routes store the finished book's name before the
 * dialog closes, and callers read it afterwards together with the modal result.
 */
#include "FormNewData.h"

#include "AppRegistry.h"
#include "BarHelpRoutines.h"
#include "BookList.h"
#include "ConnectionString.h"
#include "DatMod.h"
#include "DatabaseLogin.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace {

namespace NewDataTxt {
const QString Caption = QStringLiteral("家計簿の新規作成");
const QString New = QStringLiteral("新しく家計簿データを作成する");
const QString Copy = QStringLiteral("指定した家計簿の設定をコピーして始める");
const QString ClickOne = QStringLiteral("どちらかクリックしてください。");
const QString Smartphone = QStringLiteral("スマホ版データを作成");
const QString Cancel = QStringLiteral("キャンセル");
const QString ChooseSource = QStringLiteral("コピーする元の家計簿を選択してください。");
const QString Database = QStringLiteral("データファイル名");
const QString User = QStringLiteral("ユーザー名");
const QString Password = QStringLiteral("パスワード");
const QString Server = QStringLiteral("サーバー名");
const QString Port = QStringLiteral("ポート");
const QString DbServer = QStringLiteral("DBサーバー");
const QString Local = QStringLiteral("ローカル占有（デフォルト）");
const QString Shared = QStringLiteral("サーバー共有");
const QString Method = QStringLiteral("コピーの方法");
const QString All = QStringLiteral(" 家計簿データ含めすべて");
const QString SettingsAndReserve = QStringLiteral(" 設定と予約カードだけ");
const QString SettingsOnly = QStringLiteral(" 設定だけ");
const QString Start = QStringLiteral("作成開始");
}  // namespace NewDataTxt

constexpr int HelpTopicDialog = 10032;
constexpr int HelpTopicCopyPanel = 10033;

// The book names in rows of at least 1.4 text heights; the chosen row is
// marked at its left.
class TBookNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The factor is rounded up, so the row is never shorter than asked: a font 16 high gives 22.4
    // and so 23. If the base class wants more, say 26, that wins.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height(), int(std::ceil(option.fontMetrics.height() * 1.4))));
        return s;
    }
    // The style paints the background and selection, then the arrow and the name are drawn by hand
    // on top. The painter is shared with the other rows, hence the save and restore around the
    // changes to pen, brush, font and render hint.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const bool selected = o.state & QStyle::State_Selected;
        const int mark = o.fontMetrics.height();
        // With the text emptied the style draws only the row itself; otherwise the name would
        // appear twice, once at the style's own position. The name is therefore fetched again from
        // the index below.
        o.text.clear();
        QStyle* style = o.widget ? o.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        p->save();
        const QRect r = option.rect;
        if (selected) {
            // A filled arrow pointing at the name.
            const int h = mark * 2 / 3, x = r.left() + 6, y = r.center().y();
            // With a font 18 high, h is 12: the arrow starts 6 pixels from the left edge, its tip
            // lies 9 further right, and it reaches 6 above and below the middle of the row.
            const QPoint tri[] = {QPoint(x, y - h / 2), QPoint(x + h * 3 / 4, y), QPoint(x, y + h / 2)};
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(o.palette.color(QPalette::HighlightedText));
            p->drawPolygon(tri, 3);
        }
        p->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->setFont(option.font);
        // The indent depends on the font only, not on the selection, so names stay aligned when
        // the arrow appears. For a font 18 high the text starts at 28, clear of the arrow's tip at
        // 15.
        p->drawText(r.adjusted(mark + 10, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    index.data(Qt::DisplayRole).toString());
        p->restore();
    }
};

QLineEdit* readOnlyEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

}  // namespace

// Both pages must exist before the books are loaded, because loading fills the list and, through
// showSource, touches the fields, radios and start button of the copy page. The choice page has to
// be added first: CopyPanelShown and ShowCopyPanel rely on the copy page having index 1.
TFormNewData::TFormNewData(TDatMod& DatMod, TMyRegistryIniFile& Settings, QWidget* parent)
    : TSimpleCommonForm(parent), FDatMod(DatMod), FSettings(Settings)
{
    setObjectName(QStringLiteral("FormNewData"));
    setWindowTitle(NewDataTxt::Caption);
    SetControlHelpContext(this, HelpTopicDialog);
    auto* root = new QVBoxLayout(this);
    FPages = new QStackedWidget(this);
    FPages->addWidget(makeChoicePage());
    FPages->addWidget(makeCopyPage());
    root->addWidget(FPages);
    loadDataList();
    fitToPage();
}

// The dialog takes the size of the page shown, not of the largest one.
void TFormNewData::fitToPage()
{
    // A stacked widget normally asks for room for its largest page. Pages with an Ignored policy
    // drop out of that calculation, so this has to run again after each page change.
    for (int i = 0; i < FPages->count(); ++i)
        FPages->widget(i)->setSizePolicy(i == FPages->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                         i == FPages->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    FPages->updateGeometry();
    // The layout is recalculated at once; otherwise sizeHint below could still give the size for
    // the previous page.
    layout()->activate();
    resize(CopyPanelShown() ? sizeHint().expandedTo(QSize(640, 380)) : sizeHint().expandedTo(QSize(440, 0)));
}

QWidget* TFormNewData::makeChoicePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ChoicePage"));
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(12, 12, 12, 12);
    l->setSpacing(10);
    FBtnNew = new QPushButton(NewDataTxt::New, page);
    FBtnNew->setObjectName(QStringLiteral("BtnNew"));
    FBtnCopy = new QPushButton(NewDataTxt::Copy, page);
    FBtnCopy->setObjectName(QStringLiteral("BtnCopy"));
    // Auto-default is on by default for push buttons in a dialog, and would let Enter press one of
    // them. Switched off, starting a book takes a deliberate click or the space bar.
    for (QPushButton* b : {FBtnNew, FBtnCopy}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(fontMetrics().height() * 3);
        l->addWidget(b);
    }
    auto* hint = new QLabel(NewDataTxt::ClickOne, page);
    l->addWidget(hint);
    auto* bottom = new QHBoxLayout;
    FCbSmartphone = new QCheckBox(NewDataTxt::Smartphone, page);
    FCbSmartphone->setObjectName(QStringLiteral("CbSmartphone"));
    FBtnCancel = new QPushButton(NewDataTxt::Cancel, page);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    FBtnCancel->setAutoDefault(false);
    bottom->addWidget(FCbSmartphone);
    bottom->addStretch(1);
    bottom->addWidget(FBtnCancel);
    l->addStretch(1);
    l->addLayout(bottom);

    // The dialog closes whatever the wizard returns: any result other than mrOK is reported as
    // mrCancel, so cancelling the wizard does not lead back to this page.
    connect(FBtnNew, &QPushButton::clicked, this, [this] {
        done(CreateNewData(ndNewData) == mrOK ? mrOK : mrCancel);
    });
    connect(FBtnCopy, &QPushButton::clicked, this, &TFormNewData::ShowCopyPanel);
    connect(FBtnCancel, &QPushButton::clicked, this, &TFormNewData::reject);
    return page;
}

QWidget* TFormNewData::makeCopyPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("CopyPanel"));
    SetControlHelpContext(page, HelpTopicCopyPanel);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(8, 8, 8, 8);
    l->addWidget(new QLabel(NewDataTxt::ChooseSource, page));

    auto* middle = new QHBoxLayout;
    FList = new QListWidget(page);
    FList->setObjectName(QStringLiteral("BookList"));
    // The view does not take ownership of its delegate, so the list is given as its parent and
    // deletes it.
    FList->setItemDelegate(new TBookNameDelegate(FList));
    FList->setMinimumWidth(180);
    middle->addWidget(FList, 1);

    auto* view = new QVBoxLayout;
    auto* form = new QFormLayout;
    FEdDatabase = readOnlyEdit("EdDatabase", page);
    FEdDatabase->setMinimumWidth(260);
    FEdUser = readOnlyEdit("EdUser", page);
    FEdPassword = readOnlyEdit("EdPassword", page);
    // The field receives the real password of a server book; the echo mode shows it as dots.
    FEdPassword->setEchoMode(QLineEdit::Password);
    FEdServer = readOnlyEdit("EdServer", page);
    FEdPort = readOnlyEdit("EdPort", page);
    form->addRow(NewDataTxt::Database, FEdDatabase);
    form->addRow(NewDataTxt::User, FEdUser);
    form->addRow(NewDataTxt::Password, FEdPassword);
    form->addRow(NewDataTxt::Server, FEdServer);
    form->addRow(NewDataTxt::Port, FEdPort);
    view->addLayout(form);
    auto* server = new QGroupBox(NewDataTxt::DbServer, page);
    auto* sl = new QHBoxLayout(server);
    FRbLocal = new QRadioButton(NewDataTxt::Local, server);
    FRbLocal->setObjectName(QStringLiteral("RbLocal"));
    FRbServer = new QRadioButton(NewDataTxt::Shared, server);
    FRbServer->setObjectName(QStringLiteral("RbServer"));
    sl->addWidget(FRbLocal);
    sl->addWidget(FRbServer);
    sl->addStretch(1);
    // A view, not an editor: the radios show the kind of the chosen book.
    for (QRadioButton* b : {FRbLocal, FRbServer}) {
        // Blocking mouse and focus instead of disabling keeps the radios in normal colours, while
        // showSource can still set them from code.
        b->setAttribute(Qt::WA_TransparentForMouseEvents);
        b->setFocusPolicy(Qt::NoFocus);
    }
    view->addWidget(server);

    // Radio buttons exclude each other within one parent. The separate group boxes keep the choice
    // of copy method independent of the server kind shown above.
    auto* method = new QGroupBox(NewDataTxt::Method, page);
    auto* ml = new QVBoxLayout(method);
    FRbAll = new QRadioButton(NewDataTxt::All, method);
    FRbAll->setObjectName(QStringLiteral("RbAll"));
    FRbSettingsAndReserve = new QRadioButton(NewDataTxt::SettingsAndReserve, method);
    FRbSettingsAndReserve->setObjectName(QStringLiteral("RbSettingsAndReserve"));
    FRbSettingsOnly = new QRadioButton(NewDataTxt::SettingsOnly, method);
    FRbSettingsOnly->setObjectName(QStringLiteral("RbSettingsOnly"));
    FRbAll->setChecked(true);
    ml->addWidget(FRbAll);
    ml->addWidget(FRbSettingsAndReserve);
    ml->addWidget(FRbSettingsOnly);
    view->addWidget(method);
    view->addStretch(1);
    middle->addLayout(view, 2);
    l->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FBtnStart = new QPushButton(NewDataTxt::Start, page);
    FBtnStart->setObjectName(QStringLiteral("BtnStart"));
    FBtnCopyCancel = new QPushButton(NewDataTxt::Cancel, page);
    FBtnCopyCancel->setObjectName(QStringLiteral("BtnCopyCancel"));
    for (QPushButton* b : {FBtnStart, FBtnCopyCancel}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    // Stays off until showSource is called with a valid row.
    FBtnStart->setEnabled(false);
    l->addLayout(buttons);

    connect(FList, &QListWidget::currentRowChanged, this, &TFormNewData::showSource);
    connect(FBtnStart, &QPushButton::clicked, this, &TFormNewData::StartCopy);
    connect(FBtnCopyCancel, &QPushButton::clicked, this, &TFormNewData::reject);
    return page;
}

// The names and the list rows are added in the same order and must stay that way, since showSource
// and SourceBook use the row as an index into FDataList.
void TFormNewData::loadDataList()
{
    FDataList.clear();
    FList->clear();
    for (const QString& name : FSettings.ReadSection(RegKeys::DataBaseList)) {
        FDataList.append({name, FSettings.ReadString(RegKeys::DataBaseList, name, QString())});
        FList->addItem(name);
    }
    FList->setCurrentRow(-1);
    // Setting the row to -1 emits no signal when no row was current, so the empty state is set up
    // by a direct call.
    showSource(-1);
}

// Shows the connection of the book in the given row. The fields are emptied first, so nothing from
// the previously chosen book remains; a row outside the list, such as -1 for no selection, ends
// there with the start button off and the local radio set.
void TFormNewData::showSource(int row)
{
    for (QLineEdit* e : {FEdDatabase, FEdUser, FEdPassword, FEdServer, FEdPort}) e->clear();
    FBtnStart->setEnabled(row >= 0 && row < FDataList.size());
    if (row < 0 || row >= FDataList.size()) {
        FRbLocal->setChecked(true);
        return;
    }
    TServerType type = stLocal;
    QString server, port, user, password, database;
    bool interBase = false;
    ParseConnectionString(FDataList[row].second, type, server, port, user, password, database, interBase);
    FEdDatabase->setText(database);
    const bool isServer = type == stServer;
    FRbLocal->setChecked(!isServer);
    FRbServer->setChecked(isServer);
    // The four login fields matter for a server book only; for a local one they stay empty and
    // disabled.
    for (QLineEdit* e : {FEdUser, FEdPassword, FEdServer, FEdPort}) e->setEnabled(isServer);
    if (isServer) {
        // The stored string holds no password; the secret store has it.
        QString fullPassword = password;
        // Only when the stored string has no password is the full string requested from the book
        // list. Just the password is taken from that second parse; the other results go into
        // throwaway variables.
        if (fullPassword.isEmpty()) {
            TServerType t2 = stLocal;
            QString s2, p2, u2, d2;
            bool ib2 = false;
            ParseConnectionString(TBookList(FSettings, AppSecretStore()).ConnectString(FDataList[row].first), t2, s2,
                                  p2, u2, fullPassword, d2, ib2);
        }
        FEdServer->setText(server);
        // An empty port is displayed as 3050, while a stored 3051 is shown unchanged. This affects
        // the display only; the entry in FDataList keeps its text.
        FEdPort->setText(port.isEmpty() ? QStringLiteral("3050") : port);
        FEdUser->setText(user);
        FEdPassword->setText(fullPassword);
    }
}

bool TFormNewData::SmartphoneForm() const
{
    return FCbSmartphone->isChecked();
}

void TFormNewData::SetSmartphoneForm(bool on)
{
    FCbSmartphone->setChecked(on);
}

// The check box is read at the moment of the call and decides the format of the new file. The
// returned value is the wizard's result alone: the book's name is kept only if connecting to it
// succeeds as well, so NewDataName can be empty after mrOK.
int TFormNewData::CreateNewData(TNewDatatype NewDatatype)
{
    FNewDataName.clear();
    QString name, file;
    const TOdsVersion ods = SmartphoneForm() ? ovInterbase2020 : ovFireBied3;
    const int result = CreateNewDataExe(FSettings, name, file, &CreateNewBookFile, NewDatatype, ods,
                                        DefaultPassword(), DefaultUserId(), this);
    if (result == mrOK) {
        // An open book is closed before the new one is connected. Connecting by name works because
        // the wizard's callback has registered the book by then.
        if (FDatMod.DataBaseConnected()) FDatMod.DisConnectDB(true);
        if (FDatMod.ConnectDataBase(name)) FNewDataName = name;
    }
    return result;
}

void TFormNewData::ShowCopyPanel()
{
    FPages->setCurrentIndex(1);
    fitToPage();
}

bool TFormNewData::CopyPanelShown() const
{
    return FPages->currentIndex() == 1;
}

// Looks the name up regardless of case and selects its row, which fills the connection fields
// through the list's signal. An unknown name returns false and leaves the current selection alone.
bool TFormNewData::SelectSourceBook(const QString& name)
{
    for (int i = 0; i < FDataList.size(); ++i) {
        if (FDataList[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            FList->setCurrentRow(i);
            return true;
        }
    }
    return false;
}

// Returns an empty string when no row is chosen, which StartCopy takes as nothing to do.
QString TFormNewData::SourceBook() const
{
    const int row = FList->currentRow();
    return row >= 0 && row < FDataList.size() ? FDataList[row].first : QString();
}

// Tests the two narrower methods and falls back to copying everything, which is also the radio set
// at construction.
TCopyMethod TFormNewData::CopyMethod() const
{
    if (FRbSettingsOnly->isChecked()) return TCopyMethod::cmSettingsOnly;
    if (FRbSettingsAndReserve->isChecked()) return TCopyMethod::cmSettingsAndReserve;
    return TCopyMethod::cmAll;
}

void TFormNewData::SetCopyMethod(TCopyMethod method)
{
    switch (method) {
    case TCopyMethod::cmAll: FRbAll->setChecked(true); break;
    case TCopyMethod::cmSettingsAndReserve: FRbSettingsAndReserve->setChecked(true); break;
    case TCopyMethod::cmSettingsOnly: FRbSettingsOnly->setChecked(true); break;
    }
}

// Three outcomes are possible: 0 leaves the dialog open with the selection intact, mrOK stores the
// new name and closes, and anything else closes as cancelled with the name empty.
void TFormNewData::StartCopy()
{
    const QString source = SourceBook();
    if (source.isEmpty()) return;
    FNewDataName.clear();
    QString name;
    const int result = CopyNewData(FDatMod, FSettings, source, CopyMethod(), name, this);
    // Refused before anything was started: the user may choose another book.
    if (result == 0) return;
    FNewDataName = result == mrOK ? name : QString();
    done(result == mrOK ? mrOK : mrCancel);
}

void TFormNewData::reject()
{
    // Closes with mrCancel instead of Qt's own rejected code, so Escape gives callers the same
    // result as the cancel buttons.
    done(mrCancel);
}

void TFormNewData::AfterFontChanged()
{
    // The height set at construction was measured with the old font, so it is worked out again as
    // three text heights.
    for (QPushButton* b : {FBtnNew, FBtnCopy}) b->setMinimumHeight(fontMetrics().height() * 3);
}
