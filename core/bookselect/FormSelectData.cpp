/*
 * Shows the registered books in a list and lets the user open one or manage the entries, leaving
 * decisions to FModel. A row change goes to FModel.Select, and showEntry then copies the selected
 * entry into the read-only fields and enables the buttons that need a selection. When the list
 * itself changes, it is rebuilt with its signals blocked, and showEntry is called directly.
 * SetSyousaiMode swaps the panels, and placeForMode sizes the window once it has been shown. The
 * dialog is accepted only when FModel.Open succeeds, and reject tells the model before it closes.
 */
#include "FormSelectData.h"

#include "AppRegistry.h"
#include "ColorUtils.h"
#include "ComMod.h"
#include "FormBase.h"
#include "FormConnectSettei.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <cmath>

namespace {

// The selection colours of the shared look.
TLookStyle SelectionStyle()
{
    // TComMod may have no instance yet, so the fixed colours below stand in for the look's style.
    if (TComMod* look = TComMod::Instance()) return look->Style(QStringLiteral("cxsSelection"));
    return {SelectedEndColor, SelectedFontColor};
}

// Stays enabled so its text can be selected and copied, but takes focus by click only, which keeps
// the tab order on the list and the buttons.
QLineEdit* ReadOnlyEdit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);
    return e;
}

}  // namespace

// ---------------------------------------------------------------------------
int TBookItemDelegate::ItemHeight(const QFont& font)
{
    // Both products are cut to whole pixels. A font height of 12 gives 16, the image's minimum of
    // 18 wins, and 18 * 1.3 makes a row of 23; a height of 16 gives 22 and then 28.
    const QFontMetrics fm(font);
    const int text = int(fm.height() * 1.4);
    return int(std::max(text, ImageSize + 2) * 1.3);
}

QSize TBookItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The width stays the base class's; only the height is replaced, so it follows the font of the
    // row.
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(ItemHeight(option.font));
    return s;
}

void TBookItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The painter is shared between the rows, so the pen and font set below must be undone by
    // restore at the end.
    painter->save();
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    QColor text = option.palette.color(QPalette::Text);
    if (selected) {
        const TLookStyle look = SelectionStyle();
        // The fill comes before the frame: qDrawShadePanel gets no fill brush here and draws just
        // the raised one-pixel edge, which a later fill would cover.
        painter->fillRect(r, ToQColor(look.Color));
        qDrawShadePanel(painter, r, option.palette, false, 1);
        text = ToQColor(look.TextColor);
    } else {
        painter->fillRect(r, option.palette.brush(QPalette::Base));
    }
    const QWidget* w = option.widget;
    const QStyle* style = w ? w->style() : QApplication::style();
    const QIcon icon = style->standardIcon(QStyle::SP_DriveHDIcon, nullptr, w);
    // Centres the image in the row: with a row height of 28, (28 - 16) / 2 leaves 6 pixels above
    // it.
    const QRect image(r.left() + 5, r.top() + (r.height() - ImageSize) / 2, ImageSize, ImageSize);
    icon.paint(painter, image);
    // The text starts 5 + 16 + 10 = 31 pixels from the left edge and stops 4 pixels before the
    // right one. A longer name is cut with an ellipsis to that width.
    const QRect textRect = r.adjusted(5 + ImageSize + 10, 0, -4, 0);
    painter->setPen(text);
    painter->setFont(option.font);
    const QString name =
        option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    painter->restore();
}

// ---------------------------------------------------------------------------
TFormSelectData::TFormSelectData(TDatMod& dm, QWidget* parent, bool inShowTaskBar)
    : TFormSelectData(dm, parent, inShowTaskBar, AppBookList(), AppSettings())
{
}

// The model and the settings dialog opened by editEntry both work on the book list passed in here.
// The order in the body matters: SetSyousaiMode touches the panels and buttons that build creates.
// It does not place the window yet, because FShown is still false.
TFormSelectData::TFormSelectData(TDatMod& dm, QWidget* parent, bool inShowTaskBar, TBookList books,
                                 TMyRegistryIniFile& settings)
    : QDialog(inShowTaskBar ? nullptr : parent), FModel(dm, books, settings), FBooks(books)
{
    setObjectName(QStringLiteral("FormSelectData"));
    setWindowTitle(BookSelectText::Caption);
    setFont(AppliFont());
    build();
    TCommonForm::ApplySkin(*this);
    SetSyousaiMode(false);
}

// Creates the widgets once, without entries; the list is filled at the first show. Both button
// panels sit in the same layout, and SetSyousaiMode decides which one is visible.
void TFormSelectData::build()
{
    auto* label = new QLabel(QStringLiteral("家計簿を選択してください。"), this);
    FLBXData = new QListWidget(this);
    FLBXData->setObjectName(QStringLiteral("LBXData"));
    FLBXData->setItemDelegate(new TBookItemDelegate(FLBXData));
    FLBXData->setUniformItemSizes(false);
    FLBXData->setMinimumSize(240, 200);
    connect(FLBXData, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means that no row is current and is not passed on. A row the model already has
        // needs no second Select.
        if (row < 0 || row == FModel.ItemIndex()) return;
        FModel.Select(row);
        showEntry();
    });
    connect(FLBXData, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // Selects the clicked row in the model first, so that open works on that row even if the
        // current row did not change.
        FModel.Select(FLBXData->row(item));
        showEntry();
        open();
    });

    // Simple panel.
    FPanelSimple = new QWidget(this);
    FBtnOpen = new QPushButton(QStringLiteral("開く"), FPanelSimple);
    FBtnSyousai = new QPushButton(QStringLiteral("詳細"), FPanelSimple);
    FBtnOpen->setDefault(true);
    auto* simple = new QHBoxLayout(FPanelSimple);
    simple->setContentsMargins(0, 0, 0, 0);
    simple->addStretch(1);
    simple->addWidget(FBtnOpen);
    simple->addWidget(FBtnSyousai);
    connect(FBtnOpen, &QPushButton::clicked, this, &TFormSelectData::open);
    connect(FBtnSyousai, &QPushButton::clicked, this, [this] { SetSyousaiMode(true); });

    // Detailed panel: the selected entry's settings, read only.
    FPanelDetail = new QWidget(this);
    FGbMode = new QGroupBox(QStringLiteral("DBモード"), FPanelDetail);
    FRbLocal = new QRadioButton(QStringLiteral("ローカル占有（標準）"), FGbMode);
    FRbServer = new QRadioButton(QStringLiteral("サーバー共有"), FGbMode);
    auto* modeLayout = new QHBoxLayout(FGbMode);
    modeLayout->addWidget(FRbLocal);
    modeLayout->addWidget(FRbServer);
    modeLayout->addStretch(1);
    // Disabling the group locks both radio buttons while they still show the mode of the entry.
    FGbMode->setEnabled(false);
    FEdServerName = ReadOnlyEdit(FPanelDetail, QStringLiteral("EdServerName"));
    FEdPort = ReadOnlyEdit(FPanelDetail, QStringLiteral("EdPort"));
    FEdUserId = ReadOnlyEdit(FPanelDetail, QStringLiteral("EdUserId"));
    FEdPassword = ReadOnlyEdit(FPanelDetail, QStringLiteral("EdPassword"));
    FEdPassword->setEchoMode(QLineEdit::Password);
    FEditDB = ReadOnlyEdit(FPanelDetail, QStringLiteral("EditDB"));
    FEditDB->setMinimumWidth(260);
    FLbServerName = new QLabel(QStringLiteral("サーバー名"), FPanelDetail);
    FLbPort = new QLabel(QStringLiteral("ポート"), FPanelDetail);
    FLbUserId = new QLabel(QStringLiteral("ユーザー名"), FPanelDetail);
    FLbPassword = new QLabel(QStringLiteral("パスワード"), FPanelDetail);
    FCbInterBase = new QCheckBox(QStringLiteral("スマホ版データ"), FPanelDetail);
    FCbInterBase->setEnabled(false);
    // Hidden explicitly, so making the panel visible does not bring it up, though showEntry still
    // sets its check mark.
    FCbInterBase->hide();
    auto* grid = new QGridLayout(FPanelDetail);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(FGbMode, 0, 0, 1, 2);
    grid->addWidget(FLbServerName, 1, 0);
    grid->addWidget(FEdServerName, 1, 1);
    grid->addWidget(FLbPort, 2, 0);
    grid->addWidget(FEdPort, 2, 1);
    grid->addWidget(FLbUserId, 3, 0);
    grid->addWidget(FEdUserId, 3, 1);
    grid->addWidget(FLbPassword, 4, 0);
    grid->addWidget(FEdPassword, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("データファイル名"), FPanelDetail), 5, 0);
    grid->addWidget(FEditDB, 5, 1);
    grid->addWidget(FCbInterBase, 6, 1);
    // The empty row 7 takes the spare height and keeps the fields together at the top.
    grid->setRowStretch(7, 1);

    FPanelDetailButtons = new QWidget(this);
    FBtnTest = new QPushButton(QStringLiteral("接続テスト"), FPanelDetailButtons);
    FBtnOpen2 = new QPushButton(QStringLiteral("開く"), FPanelDetailButtons);
    FBtnCancel = new QPushButton(QStringLiteral("キャンセル"), FPanelDetailButtons);
    FBtnAdd = new QPushButton(QStringLiteral("既存の家計簿を登録"), FPanelDetailButtons);
    FBtnEdit = new QPushButton(QStringLiteral("設定変更"), FPanelDetailButtons);
    FBtnDelete = new QPushButton(QStringLiteral("リストから削除"), FPanelDetailButtons);
    auto* buttons = new QHBoxLayout(FPanelDetailButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(FBtnAdd);
    buttons->addWidget(FBtnEdit);
    buttons->addWidget(FBtnDelete);
    buttons->addStretch(1);
    buttons->addSpacing(16);
    buttons->addWidget(FBtnTest);
    buttons->addWidget(FBtnOpen2);
    buttons->addWidget(FBtnCancel);
    connect(FBtnTest, &QPushButton::clicked, this, [this] { FModel.TestConnection(); });
    connect(FBtnOpen2, &QPushButton::clicked, this, &TFormSelectData::open);
    connect(FBtnCancel, &QPushButton::clicked, this, &TFormSelectData::reject);
    connect(FBtnAdd, &QPushButton::clicked, this, [this] { editEntry(false); });
    connect(FBtnEdit, &QPushButton::clicked, this, [this] { editEntry(true); });
    connect(FBtnDelete, &QPushButton::clicked, this, [this] {
        // The list is read again only if the model reports a removal; otherwise the display stays
        // as it was.
        if (FModel.Remove()) FillList();
    });

    auto* body = new QHBoxLayout;
    body->addWidget(FLBXData, 1);
    body->addSpacing(8);
    body->addWidget(FPanelDetail);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->addWidget(label);
    layout->addLayout(body, 1);
    layout->addSpacing(4);
    layout->addWidget(FPanelSimple);
    layout->addWidget(FPanelDetailButtons);
}

// Fills and places the window at the first show only. Showing it again later keeps the selection
// and the position.
void TFormSelectData::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FShown) return;
    FShown = true;
    FillList();
    placeForMode();
}

void TFormSelectData::FillList()
{
    FModel.Fill();
    // Clearing and refilling would emit currentRowChanged for rows in between and feed them to
    // FModel.Select, losing the index Fill has just set. As the handler stays silent, showEntry
    // has to be called by hand.
    const QSignalBlocker block(FLBXData);
    FLBXData->clear();
    FLBXData->addItems(FModel.Names());
    FLBXData->setCurrentRow(FModel.ItemIndex());
    showEntry();
}

// Reads everything from the model and changes nothing there, so it can be called after any change
// of the selection or the entry.
void TFormSelectData::showEntry()
{
    const bool selected = FModel.ItemIndex() >= 0;
    const TBookConnection c = FModel.Selected();
    // The checked button of an exclusive pair ignores setChecked(false). On a change from local to
    // server this line therefore does nothing, and the next one moves the mark.
    FRbLocal->setChecked(!c.ServerMode);
    FRbServer->setChecked(c.ServerMode);
    FEdServerName->setText(c.ServerName);
    FEdPort->setText(c.Port);
    FEdUserId->setText(c.UserId);
    FEdPassword->setText(c.Password);
    FEditDB->setText(c.Database);
    // Shows the start of a long path instead of its end.
    FEditDB->setCursorPosition(0);
    FCbInterBase->setChecked(c.InterBase);
    // The server fields and their labels are greyed out for a local book; the database file
    // applies to both modes and stays enabled.
    for (QWidget* w : std::initializer_list<QWidget*>{FEdServerName, FEdPort, FEdUserId, FEdPassword, FLbServerName,
                                                      FLbPort, FLbUserId, FLbPassword})
        w->setEnabled(c.ServerMode);
    // Without a selection these five have nothing to act on. The buttons for adding, cancelling
    // and switching to the details stay usable.
    for (QPushButton* b : {FBtnOpen, FBtnOpen2, FBtnTest, FBtnEdit, FBtnDelete}) b->setEnabled(selected);
}

void TFormSelectData::SetSyousaiMode(bool on)
{
    FSyousaiMode = on;
    FPanelSimple->setVisible(!on);
    FPanelDetail->setVisible(on);
    FPanelDetailButtons->setVisible(on);
    // Each mode has its own open button, so the default moves along with the visible panel and
    // Enter opens the book in both.
    FBtnOpen->setDefault(!on);
    FBtnOpen2->setDefault(on);
    if (FShown) placeForMode();
}

// Called at the first show and after each later change of mode.
void TFormSelectData::placeForMode()
{
    // Wide enough for the panel in use, and centred across the screen.
    layout()->activate();
    // The layout has been activated above so that the hints already count the panel just shown or
    // hidden.
    resize(minimumSizeHint().expandedTo(sizeHint()));
    if (!FSyousaiMode) resize(sizeHint().width(), height());
    const QScreen* s = screen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    // Half of the free width goes to the left: an area 1920 wide and a frame of 600 give 660.
    // Simple mode is centred vertically too, while detailed mode keeps its top edge, so the window
    // does not jump up or down when the details unfold.
    move(area.left() + (area.width() - frameGeometry().width()) / 2,
         FSyousaiMode ? y() : area.top() + (area.height() - frameGeometry().height()) / 2);
}

// If the model cannot open the book, the window stays up for another choice.
void TFormSelectData::open()
{
    if (FModel.Open()) accept();
}

// The cancel button, Escape and the close box all end here, so the model hears of each of them
// before the dialog finishes.
void TFormSelectData::reject()
{
    FModel.Cancel();
    QDialog::reject();
}

// With registered true the selected entry is loaded for a change; with false the dialog starts
// without one, to register another book.
void TFormSelectData::editEntry(bool registered)
{
    if (registered && FModel.ItemIndex() < 0) return;
    TFormConnectSettei dialog(this, FBooks);
    if (registered) dialog.SetDataName(FModel.SelectedName());
    if (dialog.exec() != QDialog::Accepted) return;
    // The name may have been changed in the dialog, so the model gets the one that was saved. The
    // list is then rebuilt from the model as AfterSaved leaves it, without the FModel.Fill that
    // FillList would run.
    FModel.AfterSaved(dialog.DataName());
    const QSignalBlocker block(FLBXData);
    FLBXData->clear();
    FLBXData->addItems(FModel.Names());
    FLBXData->setCurrentRow(FModel.ItemIndex());
    showEntry();
}
