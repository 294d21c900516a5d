/*
 * Runs a wizard that collects a new household book's name, file and display settings and hands
 * them to a supplied creation function. The constructor builds all pages once into a stack; the
 * data type decides which are shown, and neighbour() skips the others for the opening page, for
 * Back and Next and for enabling those buttons. What the user enters stays in the widgets until
 * Execute() on the confirm page checks it, stores name and file in members and calls the function.
 * The dialog ends with mrOK, mrOldData or mrCancel; a creation that fails leaves it open.
 */
#include "FormInputNewDataName.h"

#include "AppRegistry.h"
#include "Exceptions.h"
#include "Prompt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The wizard's texts.
namespace Txt {
const QString Caption = QStringLiteral("家計簿作成");
const QString Back = QStringLiteral("戻る");
const QString Next = QStringLiteral("次へ");
const QString Execute = QStringLiteral("実行");
const QString Cancel = QStringLiteral("キャンセル");
const QString Note = QStringLiteral("この設定はいつでも変えられます。");
const QString ChooseOne = QStringLiteral("どちらか選択してください。");

const QString TitleNewOrOld = QStringLiteral("家計簿の作成");
const QString TitleName = QStringLiteral("家計簿名");
const QString TitleUseField = QStringLiteral("表示項目");
const QString TitleUseKouza = QStringLiteral("口座管理の設定");
const QString TitleTateYoko = QStringLiteral("明細の入力方向の設定");
const QString TitleAdditnalButton = QStringLiteral("追加ボタンの表示");
const QString TitleConfirm = QStringLiteral("家計簿の作成を実行します。");

const QString New = QStringLiteral("新規に家計簿を作る");
const QString Old = QStringLiteral("Ver1,2,3のデータを読み込む");
const QString OldHint1 = QStringLiteral("データコンバーターが起動して、以前のバージョンのデータを変換します。");
const QString OldHint2 = QStringLiteral("以前のバージョンのデータは変更されず、そのまま残ります。");

const QString Name = QStringLiteral("家計簿の名称");
const QString File = QStringLiteral("家計簿のファイル名");
const QString FileFilter = QStringLiteral("Firebirdデータベース (*.fdb);;すべてのファイル (*)");
const QString FileFilterIB = QStringLiteral("InterBaseデータベース (*.ib);;すべてのファイル (*)");

const QString Shop = QStringLiteral("店名");
const QString Person = QStringLiteral("使用者");
const QString AiteKouza = QStringLiteral("入出金口座");
const QString Tax = QStringLiteral("税率");
const QString Zeiatukai = QStringLiteral("税扱（内税・外税）");
const QString Bikou = QStringLiteral("備考");
const QString Quantity = QStringLiteral("数量");
const QString UseKouza = QStringLiteral("口座管理機能を使う");
const QString Tate = QStringLiteral("縦優先（推奨）");
const QString Yoko = QStringLiteral("横優先");
const QString BtnHide = QStringLiteral("表示しない");
const QString BtnShow = QStringLiteral("表示する");

// Reads on from the name and file shown above it, so it begins with a particle and makes no
// sentence alone.
const QString Confirm = QStringLiteral("で家計簿を作成します。よろしいですか？");
const QString Shown = QStringLiteral("表示");
const QString NotShown = QStringLiteral("×");
const QString Use = QStringLiteral("使う");
const QString NotUse = QStringLiteral("使わない");
// Short forms for the summary, as the radio button's own text for the vertical choice also carries
// a recommendation.
const QString TateShort = QStringLiteral("縦優先");
const QString YokoShort = QStringLiteral("横優先");
}  // namespace Txt

QLabel* wrapLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// A small picture of journal lines, with the additional buttons at the end
// of each line when they are shown.
QPixmap buttonsPicture(bool shown, const QPalette& pal)
{
    // The picture is 230 wide either way, so the page does not shift when the choice changes; the
    // grid gives way instead, and 170 leaves 60 pixels for two buttons per line.
    const int rows = 4, rowH = 22, w = 230, gridW = shown ? 170 : 222;
    QPixmap pm(w, rows * rowH + 24);
    // A new pixmap holds undefined pixels, so it has to be filled before anything is drawn over
    // it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor line = pal.color(QPalette::Mid);
    p.setPen(line);
    p.setBrush(pal.color(QPalette::Base));
    // The half-pixel offsets centre one-pixel lines on whole pixels; with antialiasing, whole
    // coordinates would smear each line over two.
    p.drawRect(QRectF(0.5, 0.5, gridW, rows * rowH + 18));
    p.fillRect(QRectF(1, 1, gridW - 1, 17), pal.color(QPalette::Button));
    const int cols[] = {0, 48, 120, gridW};
    // Four rows need five lines, from y 18.5 under the heading band to 106.5, which falls on the
    // frame's lower edge.
    for (int r = 0; r <= rows; ++r) p.drawLine(QPointF(0.5, 18.5 + r * rowH), QPointF(gridW + 0.5, 18.5 + r * rowH));
    for (int c : cols) p.drawLine(QPointF(c + 0.5, 0.5), QPointF(c + 0.5, rows * rowH + 18.5));
    // Faint strokes standing for entries.
    p.setPen(QPen(pal.color(QPalette::Dark), 2));
    // Stops one row short, so the last line looks empty, like one still to be filled in.
    for (int r = 0; r < rows - 1; ++r) {
        const qreal y = 18 + r * rowH + rowH / 2.0;
        p.drawLine(QPointF(6, y), QPointF(40, y));
        // The length varies by row so that the strokes look like text: 20, 33 and 46 pixels,
        // ending at 100 at most and so short of the column line at 120.
        p.drawLine(QPointF(54, y), QPointF(54 + 20 + (r * 13) % 40, y));
        p.drawLine(QPointF(gridW - 36, y), QPointF(gridW - 6, y));
    }
    if (shown) {
        for (int r = 0; r < rows; ++r) {
            // With the grid at 170 the two buttons span 178 to 200 and 204 to 226, inside the
            // width of 230; each is 16 high with 3 pixels free above and below.
            const QRectF b(gridW + 8, 18 + r * rowH + 3, 22, rowH - 6);
            const QRectF b2(gridW + 34, 18 + r * rowH + 3, 22, rowH - 6);
            for (const QRectF& rect : {b, b2}) {
                QPainterPath path;
                path.addRoundedRect(rect, 3, 3);
                p.fillPath(path, pal.color(QPalette::Button));
                p.setPen(pal.color(QPalette::Shadow));
                p.drawPath(path);
            }
            p.setPen(QPen(pal.color(QPalette::ButtonText), 1.5));
            const QPointF c = b.center(), c2 = b2.center();
            // A plus on the first button, a minus on the second.
            p.drawLine(c - QPointF(4, 0), c + QPointF(4, 0));
            p.drawLine(c - QPointF(0, 4), c + QPointF(0, 4));
            p.drawLine(c2 - QPointF(4, 0), c2 + QPointF(4, 0));
        }
    }
    return pm;
}

}  // namespace

// Builds even the pages this data type does not show, because Options() reads the widgets of them
// all.
TFormInputNewDataName::TFormInputNewDataName(TNewDatatype NewDatatype, QWidget* parent)
    : TSimpleCommonForm(parent), FNewDatatype(NewDatatype)
{
    setObjectName(QStringLiteral("FormInputNewDataName"));
    setWindowTitle(Txt::Caption);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("Header"));
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    // The header is painted in its Window colour, and only because auto fill is on; giving it the
    // Base colour sets it off from the body.
    hp.setColor(QPalette::Window, hp.color(QPalette::Base));
    header->setPalette(hp);
    auto* hl = new QVBoxLayout(header);
    hl->setContentsMargins(16, 12, 16, 12);
    FHeaderTitle = new QLabel(header);
    FHeaderTitle->setObjectName(QStringLiteral("HeaderTitle"));
    hl->addWidget(FHeaderTitle);
    root->addWidget(header);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    root->addWidget(rule);

    FPages = new QStackedWidget(this);
    // The order must match the values of TPage, since showPage() uses the value as the index into
    // the stack.
    FPages->addWidget(makeNewOrOldPage());
    FPages->addWidget(makeNamePage());
    FPages->addWidget(makeUseFieldPage());
    FPages->addWidget(makeUseKouzaPage());
    FPages->addWidget(makeTateYokoPage());
    FPages->addWidget(makeAdditnalButtonPage());
    FPages->addWidget(makeConfirmPage());
    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 8);
    body->addWidget(FPages, 1);
    FNote = new QLabel(Txt::Note, this);
    FNote->setObjectName(QStringLiteral("Note"));
    body->addWidget(FNote);
    root->addLayout(body, 1);

    auto* rule2 = new QFrame(this);
    rule2->setFrameShape(QFrame::HLine);
    rule2->setFrameShadow(QFrame::Sunken);
    root->addWidget(rule2);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 8, 12, 10);
    buttons->addStretch(1);
    FBtnBack = new QPushButton(Txt::Back, this);
    FBtnNext = new QPushButton(Txt::Next, this);
    FBtnExecute = new QPushButton(Txt::Execute, this);
    FBtnCancel = new QPushButton(Txt::Cancel, this);
    FBtnBack->setObjectName(QStringLiteral("BtnBack"));
    FBtnNext->setObjectName(QStringLiteral("BtnNext"));
    FBtnExecute->setObjectName(QStringLiteral("BtnExecute"));
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    for (QPushButton* b : {FBtnBack, FBtnNext, FBtnExecute, FBtnCancel}) {
        // With auto default on, whichever button has the focus would take Enter; showPage()
        // chooses the default button instead.
        b->setAutoDefault(false);
        b->setMinimumWidth(84);
        buttons->addWidget(b);
    }
    // The stretch is item 0, Back 1 and Next 2, so a gap at 3 sets Execute and Cancel apart.
    buttons->insertSpacing(3, 12);
    root->addLayout(buttons);
    connect(FBtnBack, &QPushButton::clicked, this, &TFormInputNewDataName::GoBack);
    connect(FBtnNext, &QPushButton::clicked, this, &TFormInputNewDataName::GoNext);
    connect(FBtnExecute, &QPushButton::clicked, this, &TFormInputNewDataName::Execute);
    connect(FBtnCancel, &QPushButton::clicked, this, &TFormInputNewDataName::reject);

    applyFonts();
    resize(560, 380);
    // Step 0 tries the first page itself, then goes forward: ndStart opens on the new-or-old
    // choice, the other types on the name. It cannot give -1, as the name page is shown for every
    // type. This has to come last, because showPage() uses the header, the note and the buttons.
    showPage(static_cast<TPage>(neighbour(PageNewOrOld, 0)));
}

// ---------------------------------------------------------------------------
// Pages

QWidget* TFormInputNewDataName::makeNewOrOldPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PageNewOrOld"));
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    // Neither button starts checked, so that GoNext() can insist on a deliberate choice.
    FRbNew = new QRadioButton(Txt::New, page);
    FRbNew->setObjectName(QStringLiteral("RbNew"));
    FRbOld = new QRadioButton(Txt::Old, page);
    FRbOld->setObjectName(QStringLiteral("RbOld"));
    auto* group = new QButtonGroup(page);
    group->addButton(FRbNew);
    group->addButton(FRbOld);
    l->addWidget(FRbNew);
    l->addSpacing(12);
    l->addWidget(FRbOld);
    auto* hints = new QVBoxLayout;
    hints->setContentsMargins(24, 4, 0, 0);
    hints->addWidget(wrapLabel(Txt::OldHint1, page));
    hints->addWidget(wrapLabel(Txt::OldHint2, page));
    l->addLayout(hints);
    l->addStretch(1);
    return page;
}

QWidget* TFormInputNewDataName::makeNamePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PageName"));
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(Txt::Name, page));
    FEdName = new QLineEdit(page);
    FEdName->setObjectName(QStringLiteral("EdName"));
    l->addWidget(FEdName);
    l->addSpacing(12);
    l->addWidget(new QLabel(Txt::File, page));
    auto* row = new QHBoxLayout;
    FEdFile = new QLineEdit(page);
    FEdFile->setObjectName(QStringLiteral("EdFile"));
    FBtnBrowse = new QToolButton(page);
    FBtnBrowse->setObjectName(QStringLiteral("BtnBrowse"));
    FBtnBrowse->setText(QStringLiteral("…"));
    row->addWidget(FEdFile, 1);
    row->addWidget(FBtnBrowse);
    l->addLayout(row);
    l->addStretch(1);
    // Typing a name moves the file along with it.
    connect(FEdName, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes from the user's typing and not from setText(), so the proposal
        // Prepare() fills in keeps its own file. A path typed or browsed for by hand is replaced
        // at the next edit of the name.
        FEdFile->setText(NewDataFileFor(ReadNewDataContext(settings(), FInterBase), text));
    });
    connect(FBtnBrowse, &QToolButton::clicked, this, &TFormInputNewDataName::browse);
    return page;
}

QWidget* TFormInputNewDataName::makeUseFieldPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PageUseField"));
    auto* l = new QGridLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    auto box = [&](const QString& text, const char* name, bool on) {
        auto* b = new QCheckBox(text, page);
        b->setObjectName(QLatin1String(name));
        b->setChecked(on);
        return b;
    };
    // These starting states also serve as the values for flows that skip this page, since
    // Options() reads the boxes regardless.
    FCbShop = box(Txt::Shop, "CbShop", true);
    FCbPerson = box(Txt::Person, "CbPerson", true);
    FCbAiteKouza = box(Txt::AiteKouza, "CbAiteKouza", true);
    FCbTax = box(Txt::Tax, "CbTax", true);
    FCbZeiatukai = box(Txt::Zeiatukai, "CbZeiatukai", true);
    FCbBikou = box(Txt::Bikou, "CbBikou", false);
    FCbQuantity = box(Txt::Quantity, "CbQuantity", false);
    const QList<QCheckBox*> left = {FCbShop, FCbPerson, FCbAiteKouza, FCbBikou};
    const QList<QCheckBox*> right = {FCbTax, FCbZeiatukai, FCbQuantity};
    for (int i = 0; i < left.size(); ++i) l->addWidget(left[i], i, 0);
    for (int i = 0; i < right.size(); ++i) l->addWidget(right[i], i, 1);
    // Column 2 is empty and takes the spare width; likewise the row after the longer column, row
    // 4, takes the spare height, which keeps the boxes together at the top left.
    l->setColumnStretch(2, 1);
    l->setColumnMinimumWidth(0, 160);
    l->setRowStretch(left.size(), 1);
    l->setVerticalSpacing(10);
    return page;
}

QWidget* TFormInputNewDataName::makeUseKouzaPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PageUseKouza"));
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    // Starts unchecked, so UseKouza is false unless the user ticks it, also where the page is not
    // shown.
    FCbKouza = new QCheckBox(Txt::UseKouza, page);
    FCbKouza->setObjectName(QStringLiteral("CbKouza"));
    l->addWidget(FCbKouza);
    l->addStretch(1);
    return page;
}

QWidget* TFormInputNewDataName::makeTateYokoPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PageTateYoko"));
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    FRbTate = new QRadioButton(Txt::Tate, page);
    FRbTate->setObjectName(QStringLiteral("RbTate"));
    FRbYoko = new QRadioButton(Txt::Yoko, page);
    FRbYoko->setObjectName(QStringLiteral("RbYoko"));
    // One choice is set from the start, so unlike the first page this one needs no check in
    // GoNext().
    FRbTate->setChecked(true);
    auto* group = new QButtonGroup(page);
    group->addButton(FRbTate);
    group->addButton(FRbYoko);
    l->addWidget(FRbTate);
    l->addSpacing(8);
    l->addWidget(FRbYoko);
    l->addStretch(1);
    return page;
}

QWidget* TFormInputNewDataName::makeAdditnalButtonPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PageAdditnalButton"));
    auto* l = new QHBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    auto* choices = new QVBoxLayout;
    FRbBtnHide = new QRadioButton(Txt::BtnHide, page);
    FRbBtnHide->setObjectName(QStringLiteral("RbBtnHide"));
    FRbBtnShow = new QRadioButton(Txt::BtnShow, page);
    FRbBtnShow->setObjectName(QStringLiteral("RbBtnShow"));
    FRbBtnHide->setChecked(true);
    auto* group = new QButtonGroup(page);
    group->addButton(FRbBtnHide);
    group->addButton(FRbBtnShow);
    choices->addWidget(FRbBtnHide);
    choices->addSpacing(8);
    choices->addWidget(FRbBtnShow);
    choices->addStretch(1);
    l->addLayout(choices);
    l->addSpacing(16);
    FBtnPicture = new QLabel(page);
    FBtnPicture->setObjectName(QStringLiteral("BtnPicture"));
    FBtnPicture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->addWidget(FBtnPicture, 1);
    // One connection is enough: the buttons exclude each other, so this one toggles whichever way
    // the choice changes.
    connect(FRbBtnShow, &QRadioButton::toggled, this, &TFormInputNewDataName::updatePicture);
    // The initial check was set before the connection and sent no signal here, so the first
    // picture is drawn by hand.
    updatePicture();
    return page;
}

QWidget* TFormInputNewDataName::makeConfirmPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PageConfirm"));
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    // Both labels stay empty until updateConfirm() fills them.
    FConfirmName = new QLabel(page);
    FConfirmName->setObjectName(QStringLiteral("ConfirmName"));
    FConfirmFile = new QLabel(page);
    FConfirmFile->setObjectName(QStringLiteral("ConfirmFile"));
    FConfirmFile->setWordWrap(true);
    FConfirmFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(FConfirmName);
    l->addWidget(FConfirmFile);
    l->addWidget(new QLabel(Txt::Confirm, page));
    l->addSpacing(8);

    auto* panels = new QHBoxLayout;
    // Returns the frame and, through grid, its layout: updateConfirm() refills the grid and hides
    // the whole frame when there are no rows.
    auto panel = [&](const char* name, QGridLayout*& grid) {
        auto* f = new QFrame(page);
        f->setObjectName(QLatin1String(name));
        f->setFrameShape(QFrame::StyledPanel);
        grid = new QGridLayout(f);
        grid->setContentsMargins(10, 6, 10, 6);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(2);
        panels->addWidget(f, 0, Qt::AlignTop);
        return f;
    };
    FConfirmFields = panel("ConfirmFields", FConfirmFieldsGrid);
    FConfirmSettings = panel("ConfirmSettings", FConfirmSettingsGrid);
    panels->addStretch(1);
    l->addLayout(panels);
    l->addStretch(1);
    return page;
}

// ---------------------------------------------------------------------------

bool TFormInputNewDataName::PageShown(TPage page) const
{
    // ndStart goes through all seven pages; ndNewData through name, fields, accounts and
    // confirmation; any other type through name and confirmation only. PageCount is no page and
    // gives false.
    switch (page) {
    case PageNewOrOld:
    case PageTateYoko:
    case PageAdditnalButton: return FNewDatatype == ndStart;
    case PageUseField:
    case PageUseKouza: return FNewDatatype == ndStart || FNewDatatype == ndNewData;
    case PageName:
    case PageConfirm: return true;
    case PageCount: break;
    }
    return false;
}

QString TFormInputNewDataName::PageTitle(TPage page) const
{
    switch (page) {
    case PageNewOrOld: return Txt::TitleNewOrOld;
    case PageName: return Txt::TitleName;
    case PageUseField: return Txt::TitleUseField;
    case PageUseKouza: return Txt::TitleUseKouza;
    case PageTateYoko: return Txt::TitleTateYoko;
    case PageAdditnalButton: return Txt::TitleAdditnalButton;
    case PageConfirm: return Txt::TitleConfirm;
    case PageCount: break;
    }
    return {};
}

// The shown page from `page` on in the direction of `step` (0: `page`
// itself or the next shown one); -1 when there is none.
int TFormInputNewDataName::neighbour(TPage page, int step) const
{
    // step sets where the search starts and dir how it goes on, so 0 begins at the page itself and
    // moves forward. With ndNewData, a step of 1 from PageUseKouza passes over PageTateYoko and
    // PageAdditnalButton and returns PageConfirm.
    const int dir = step < 0 ? -1 : 1;
    for (int p = int(page) + step; p >= 0 && p < PageCount; p += dir)
        if (PageShown(TPage(p))) return p;
    return -1;
}

// Page changes go through here so that title, note and buttons stay in step with FCurrent. Callers
// must rule out -1 from neighbour() first.
void TFormInputNewDataName::showPage(TPage page)
{
    FCurrent = page;
    FPages->setCurrentIndex(int(page));
    FHeaderTitle->setText(PageTitle(page));
    // The note says the settings can be changed at any time, so it appears only on the pages that
    // hold settings.
    FNote->setVisible(page == PageUseField || page == PageUseKouza || page == PageTateYoko ||
                      page == PageAdditnalButton);
    // Rebuilt on each arrival, because the user may have gone back and changed something.
    if (page == PageConfirm) updateConfirm();
    FBtnBack->setEnabled(neighbour(page, -1) >= 0);
    FBtnNext->setEnabled(neighbour(page, 1) >= 0);
    FBtnExecute->setEnabled(page == PageConfirm);
    // Enter means Next until the confirm page and Execute there, so a book is not made by pressing
    // it too early.
    FBtnNext->setDefault(page != PageConfirm);
    FBtnExecute->setDefault(page == PageConfirm);
    // The box is not yet visible when the constructor calls this, and the focus is then left
    // alone.
    if (page == PageName && FEdName->isVisible()) FEdName->setFocus();
}

// FAppliIni takes precedence when it is set; otherwise the application's own settings are used.
TMyRegistryIniFile& TFormInputNewDataName::settings() const
{
    return FAppliIni ? *FAppliIni : AppSettings();
}

// Needs FInterBase, FDataName and FAppliIni in their final state, as they shape the proposal; the
// constructor is given none of them. The flag keeps a later showEvent() from running this again
// and overwriting what the user typed.
void TFormInputNewDataName::Prepare()
{
    FPrepared = true;
    const TNewDataName proposal = MakeDefaultNewDataName(ReadNewDataContext(settings(), FInterBase), FDataName);
    FEdName->setText(proposal.Name);
    FEdFile->setText(proposal.File);
}

void TFormInputNewDataName::showEvent(QShowEvent* event)
{
    if (!FPrepared) Prepare();
    TSimpleCommonForm::showEvent(event);
}

// Shared by Next on the name page and by Execute(), with onExecute telling the check which of the
// two it is. Shows the error itself, so callers just stop on false.
bool TFormInputNewDataName::checkName(bool onExecute)
{
    QString file = FEdFile->text().trimmed();
    const QString message = CheckNewDataName(ReadNewDataContext(settings(), FInterBase), FEdName->text(), file, onExecute);
    // Written back even when the check fails, so the box shows the path as it stands after the
    // check; an empty path leaves the box as it is.
    if (!file.isEmpty()) FEdFile->setText(file);
    if (message.isEmpty()) return true;
    zk::showError(message);
    return false;
}

void TFormInputNewDataName::GoNext()
{
    if (FCurrent == PageNewOrOld) {
        if (FRbOld->isChecked()) {
            // Ends the wizard at once with a result of its own; nothing is created here, and the
            // caller learns from mrOldData that old data was chosen.
            done(mrOldData);
            return;
        }
        if (!FRbNew->isChecked()) {
            zk::showMessage(Txt::ChooseOne, zk::MsgType::Warning);
            return;
        }
    }
    // The name is checked only on the way forward; GoBack() lets the user leave with an unfinished
    // one.
    if (FCurrent == PageName && !checkName(false)) return;
    const int next = neighbour(FCurrent, 1);
    if (next >= 0) showPage(TPage(next));
}

void TFormInputNewDataName::GoBack()
{
    const int previous = neighbour(FCurrent, -1);
    if (previous >= 0) showPage(TPage(previous));
}

TNewDBOption TFormInputNewDataName::Options() const
{
    // Pages left out of this flow contribute their starting states: with ndNewData, YokoMove and
    // AllBtnShow stay false.
    TNewDBOption o;
    o.UseKouza = FCbKouza->isChecked();
    o.YokoMove = FRbYoko->isChecked();
    o.AllBtnShow = FRbBtnShow->isChecked();
    o.UseShop = FCbShop->isChecked();
    o.UsePerson = FCbPerson->isChecked();
    o.UseAiteKouza = FCbAiteKouza->isChecked();
    o.UseQuantity = FCbQuantity->isChecked();
    o.UseTax = FCbTax->isChecked();
    o.UseZeiatukai = FCbZeiatukai->isChecked();
    o.UseBikou = FCbBikou->isChecked();
    return o;
}

void TFormInputNewDataName::Execute()
{
    if (FCurrent != PageConfirm) return;
    // Checked a second time, since the disk or the settings may have changed since the name page
    // was left.
    if (!checkName(true)) return;
    FDataName = FEdName->text().trimmed();
    // Read only after checkName(), which has put the checked path back into the box;
    // updateConfirm() then shows that same path.
    FDataBaseFile = FEdFile->text();
    updateConfirm();
    bool made = false;
    try {
        // Without a function nothing is made and the wizard stays open. Exceptions are caught here
        // because Qt does not support throwing out of a slot, and a creation function can throw,
        // as CopyBookFile() does when the finished file cannot be renamed.
        made = FPrc ? FPrc(FDataName, FDataBaseFile, Options()) : false;
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    } catch (const std::exception& e) {
        zk::showError(QString::fromUtf8(e.what()));
    }
    // A failed or declined creation leaves the wizard open here, so the user
    // can go back or cancel.
    if (made) done(mrOK);
}

void TFormInputNewDataName::reject()
{
    // QDialog also sends Escape and the window's close button here, so they end with mrCancel just
    // like the Cancel button.
    done(mrCancel);
}

void TFormInputNewDataName::updateConfirm()
{
    FConfirmName->setText(FEdName->text().trimmed());
    FConfirmFile->setText(FEdFile->text());

    auto fill = [](QGridLayout* grid, const QList<std::pair<QString, QString>>& rows) {
        // takeAt() hands over the item but deletes neither it nor its label. Without both deletes,
        // the old labels would pile up on the panel at each visit; the label goes first because
        // the item is needed to reach it.
        while (QLayoutItem* item = grid->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        QWidget* panel = grid->parentWidget();
        for (int i = 0; i < rows.size(); ++i) {
            auto* caption = new QLabel(rows[i].first, panel);
            auto* value = new QLabel(rows[i].second, panel);
            // Named after its caption, so a value can be looked up by it: the shop row's value is
            // "Summary_店名".
            value->setObjectName(QStringLiteral("Summary_") + rows[i].first);
            grid->addWidget(caption, i, 0);
            grid->addWidget(value, i, 1);
            // A label created in a window already on screen stays hidden until it is shown; doing
            // it here does not wait for the layout.
            caption->show();
            value->show();
        }
    };
    auto shown = [](QCheckBox* b) { return b->isChecked() ? Txt::Shown : Txt::NotShown; };
    QList<std::pair<QString, QString>> fields, options;
    // Only pages the user has seen are summed up. ndNewData gives seven field rows and one option
    // row; a flow of just name and confirmation gives none, and both frames are hidden below.
    if (PageShown(PageUseField)) {
        for (QCheckBox* b : {FCbShop, FCbPerson, FCbAiteKouza, FCbTax, FCbZeiatukai, FCbBikou, FCbQuantity})
            fields.append({b->text(), shown(b)});
    }
    if (PageShown(PageUseKouza))
        options.append({Txt::TitleUseKouza, FCbKouza->isChecked() ? Txt::Use : Txt::NotUse});
    if (PageShown(PageTateYoko))
        options.append({Txt::TitleTateYoko, FRbYoko->isChecked() ? Txt::YokoShort : Txt::TateShort});
    if (PageShown(PageAdditnalButton))
        options.append({Txt::TitleAdditnalButton, FRbBtnShow->isChecked() ? Txt::BtnShow : Txt::BtnHide});
    fill(FConfirmFieldsGrid, fields);
    fill(FConfirmSettingsGrid, options);
    FConfirmFields->setVisible(!fields.isEmpty());
    FConfirmSettings->setVisible(!options.isEmpty());
}

void TFormInputNewDataName::updatePicture()
{
    // Takes the colours from the palette at the time of the call, so the picture is redrawn as a
    // whole and not recoloured.
    FBtnPicture->setPixmap(buttonsPicture(FRbBtnShow->isChecked(), palette()));
}

void TFormInputNewDataName::browse()
{
    QFileDialog dialog(this, Txt::File);
    // Save mode lets the user name a file that does not exist yet.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(FInterBase ? Txt::FileFilterIB : Txt::FileFilter);
    // Added to a name typed without an ending: "book" becomes "book.fdb", or "book.ib" for
    // InterBase.
    dialog.setDefaultSuffix(FInterBase ? QStringLiteral("ib") : QStringLiteral("fdb"));
    const QFileInfo current(FEdFile->text());
    // From an empty path QFileInfo would yield the working directory, so in that case the dialog
    // picks its own starting folder.
    if (!FEdFile->text().isEmpty()) {
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    // Cancelling leaves the box as it was. A chosen path is not checked here; checkName() does
    // that on Next.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        FEdFile->setText(dialog.selectedFiles().first());
}

void TFormInputNewDataName::applyFonts()
{
    // Starts from the form's font and not the label's own, so that repeated calls do not make the
    // name larger each time.
    QFont title = font();
    title.setBold(true);
    FHeaderTitle->setFont(title);
    QFont name = font();
    name.setBold(true);
    // A font sized in pixels reports a point size of -1; adding 1 would give 0, which is not a
    // valid size, so such a font grows in pixels instead.
    if (name.pointSizeF() > 0)
        name.setPointSizeF(name.pointSizeF() + 1);
    else
        name.setPixelSize(name.pixelSize() + 1);
    FConfirmName->setFont(name);
}

void TFormInputNewDataName::AfterFontChanged()
{
    // The two labels have fonts of their own, which must be derived again from the form's new one.
    applyFonts();
}
