/*
 * Lets the user pick an old book from the registered ones or by folder, and logs in to it through
 * FDM. ShowList fills the list box and FDataList in the same order, so a row number is valid in
 * both. Choosing a row or browsing only fills the name label and the folder field; OpenData works
 * from those two, not from the list. The dialog is accepted once FDM could be pointed at the
 * folder, and otherwise stays open for another try.
 */
#include "FormSelectData.h"

#include "BDEDatMod.h"
#include "ColorUtils.h"
#include "Prompt.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using zk::conv::TFormSelectData;

namespace {

const QString DataFolders = QStringLiteral("DataFolders");
const QString PickText = QStringLiteral("家計簿を選択してください。");

// The selected row's look: a gradient from a lighter shade of $FFDAAB to
// that colour, a raised frame and the selection picture.
class TSelectDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Its size sets the row height and the text indent of all rows, so it has to be assigned
    // before the list is measured.
    QPixmap Picture;

    // The larger of 1.4 font heights and the picture plus 2, then 1.3 times that, each cut to an
    // integer. With a font height of 16 and the 16-pixel picture: max(22, 18) = 22, and 22 * 1.3
    // gives a row of 28.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int text = int(QFontMetrics(option.font).height() * 1.4);
        const int proposed = std::max(text, Picture.height() + 2);
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), int(proposed * 1.3));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view paints its rows with one painter, so pen changes must not leak into the next
        // row.
        p->save();
        p->fillRect(option.rect, option.palette.base());
        const QRect r = option.rect.adjusted(4, 0, -4, 0);
        const bool selected = option.state & QStyle::State_Selected;
        // Room for the picture is kept in unselected rows too, so the text does not jump when the
        // selection moves. With a row starting at 0, r starts at 4, the 16-pixel picture at 9 and
        // the text at 30.
        int textLeft = r.left() + Picture.width() + 10;
        if (selected) {
            // In this byte order the red part is 0xAB, green 0xDA and blue 0xFF: a light blue, not
            // the orange an RGB reading would give.
            const TColor base = 0xFFDAAB;  // blue, green, red bytes
            const QColor to = ToQColor(base);
            const QColor from = ToQColor(AdjustLumaColor(base, 25));
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, from);
            g.setColorAt(1, to);
            p->fillRect(r, g);
            // A raised one-pixel frame.
            p->setPen(option.palette.light().color());
            p->drawLine(r.topLeft(), r.topRight());
            p->drawLine(r.topLeft(), r.bottomLeft());
            p->setPen(option.palette.dark().color());
            p->drawLine(r.bottomLeft(), r.bottomRight());
            p->drawLine(r.topRight(), r.bottomRight());
            p->drawPixmap(r.left() + 5, r.top() + (r.height() - Picture.height()) / 2, Picture);
        }
        p->setPen(option.palette.text().color());
        p->drawText(QRect(textLeft, r.top(), r.right() - textLeft, r.height()), Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data().toString());
        p->restore();
    }
};

// Draws a triangle pointing right. It is a function and not a namespace constant because a QPixmap
// needs the application object to exist first.
QPixmap SelectionPicture()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2b, 0x6c, 0xd0));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 8), QPoint(4, 14)}));
    return pm;
}

}  // namespace

// The name match is exact, case included, and takes the first of equal names. With three names and
// no match, a previous row of 5 gives min(5, 2) = 2, and a previous row of -1 gives 0.
int SelectDataIndex(const QStringList& names, const QString& current, int previous)
{
    if (names.isEmpty()) return -1;
    const int byName = int(names.indexOf(current));
    if (byName >= 0) return byName;
    if (previous >= 0) return std::min(previous, int(names.size()) - 1);
    return 0;
}

// A path naming a plain file gets the first message, like a missing folder. For the second test
// the presence of the settings file is enough; its contents are not read.
QString CheckOldBookFolder(const QString& dir)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return QStringLiteral("指定されたフォルダは存在しません。");
    if (!QFileInfo::exists(QDir(dir).filePath(QStringLiteral("ZumiVantorData.ini"))))
        return QStringLiteral("指定されたフォルダはずみか君のデータフォルダではありません。");
    return {};
}

TFormSelectData::TFormSelectData(TBDEDatMod& dm, QWidget* parent)
    : QDialog(parent)
    , FDM(dm)
{
    setObjectName(QStringLiteral("FormSelectData"));
    setWindowTitle(QStringLiteral("ずみか君データコンバータ"));
    resize(460, 380);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(PickText, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    auto* delegate = new TSelectDelegate(ListBox);
    delegate->Picture = SelectionPicture();
    ListBox->setItemDelegate(delegate);
    layout->addWidget(ListBox, 1);

    // This panel has no layout of its own. LayoutLowerPanel places its fields and buttons whenever
    // the dialog is resized.
    FLowerPanel = new QWidget(this);
    FLowerPanel->setMinimumHeight(110);
    auto* line = new QFrame(FLowerPanel);
    line->setFrameShape(QFrame::HLine);
    // Wider than the panel is expected to get; the panel clips it, so it needs no resizing.
    line->setGeometry(0, 0, 2000, 2);
    LbSelect = new QLabel(PickText, FLowerPanel);
    LbSelect->setObjectName(QStringLiteral("LbSelect"));
    LbSelect->setFont(bold);
    LbSelect->move(0, 6);
    auto* dirLabel = new QLabel(QStringLiteral("変換元データフォルダ"), FLowerPanel);
    dirLabel->move(0, 30);
    LbEditDir = new QLineEdit(FLowerPanel);
    LbEditDir->setObjectName(QStringLiteral("LbEditDir"));
    BtnBrowse = new QPushButton(QStringLiteral("参照"), FLowerPanel);
    BtnBrowse->setObjectName(QStringLiteral("BtnBrowse"));
    // The width set here is the unit LayoutLowerPanel measures with.
    BtnBrowse->resize(64, LbEditDir->sizeHint().height());
    BtnSelect = new QPushButton(QStringLiteral("選択"), FLowerPanel);
    BtnSelect->setObjectName(QStringLiteral("BtnSelect"));
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), FLowerPanel);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    layout->addWidget(FLowerPanel);

    connect(ListBox, &QListWidget::currentRowChanged, this, &TFormSelectData::SelectRow);
    // The first press of the double click has already made the row current, so SelectRow has
    // filled the fields OpenData reads.
    connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] { OpenData(); });
    connect(BtnBrowse, &QPushButton::clicked, this, &TFormSelectData::Browse);
    connect(BtnSelect, &QPushButton::clicked, this, &TFormSelectData::OpenData);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    OnBrowseFolder = [this](const QString& caption, const QString& start) -> std::optional<QString> {
        const QString dir = QFileDialog::getExistingDirectory(this, caption, start);
        if (dir.isEmpty()) return std::nullopt;
        return dir;
    };
    // Comes last because it writes to the label, the folder field and the list created above.
    ShowList();
}

void TFormSelectData::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutLowerPanel();
}

void TFormSelectData::LayoutLowerPanel()
{
    // The folder field leaves room for the browse button at its right.
    const int w = FLowerPanel->width();
    const int bw = BtnBrowse->width();
    // With a panel width of 440 and a button width of 64, the field ends at 312 and the button
    // covers 344 to 408, leaving gaps of 32 on both sides.
    LbEditDir->setGeometry(0, 50, w - 2 * bw, LbEditDir->sizeHint().height());
    BtnBrowse->move(int(w - 1.5 * bw), 50);
    BtnCancel->move(w - BtnCancel->sizeHint().width(), 82);
    BtnCancel->resize(BtnCancel->sizeHint());
    BtnSelect->resize(BtnSelect->sizeHint());
    // Measured from the cancel button's position, so that one has to be moved first.
    BtnSelect->move(BtnCancel->x() - BtnSelect->width() - 8, 82);
}

void TFormSelectData::ShowList()
{
    TMyRegistryIniFile& reg = FDM.Registry();
    const QString current = reg.ReadString(QStringLiteral("CurrentFolders"), QStringLiteral("Current"),
                                           QStringLiteral("Default"));
    LbSelect->setText(current);
    // Has to be read before the list is cleared, which would lose it.
    const int previous = ListBox->currentRow();
    FDataList.clear();
    QStringList names;
    for (const QString& name : reg.ReadSection(DataFolders)) {
        FDataList.append(name + u'=' + reg.ReadString(DataFolders, name, QString()));
        names.append(name);
    }
    // Clearing and refilling would emit currentRowChanged for passing states, so the signals are
    // held back and SelectRow is called once by hand. For an empty list the row is -1: SelectRow
    // leaves the fields alone and the label keeps the name read from the store.
    const QSignalBlocker block(ListBox);
    ListBox->clear();
    ListBox->addItems(names);
    const int row = SelectDataIndex(names, current, previous);
    ListBox->setCurrentRow(row);
    SelectRow(row);
}

void TFormSelectData::SelectRow(int row)
{
    if (row < 0 || row >= FDataList.size()) return;
    const QString& entry = FDataList.at(row);
    // Splits at the first '=', so a folder may contain one itself: "Home=C:\A=B" gives "Home" and
    // "C:\A=B". ShowList puts a '=' in each entry, so it is always found.
    const qsizetype eq = entry.indexOf(u'=');
    LbSelect->setText(entry.left(eq));
    LbEditDir->setText(entry.mid(eq + 1));
}

void TFormSelectData::Browse()
{
    const std::optional<QString> dir =
        OnBrowseFolder ? OnBrowseFolder(QStringLiteral("データフォルダを指定してください。"), LbEditDir->text())
                       : std::nullopt;
    if (!dir) return;
    {
        // The folder comes from outside the list, so no row may look chosen. Resetting the current
        // row also matters for the next click: on the row that was current before, it counts as a
        // change again and refills the fields.
        const QSignalBlocker block(ListBox);
        ListBox->setCurrentRow(-1);
        ListBox->clearSelection();
    }
    // The book is named after the last folder. cleanPath drops a trailing slash, which would make
    // fileName() empty: "D:/Old/Book1/" becomes "Book1".
    LbSelect->setText(QFileInfo(QDir::cleanPath(*dir)).fileName());
    LbEditDir->setText(*dir);
}

// A folder typed into the field by hand counts as well, under the name the label shows at the
// time.
void TFormSelectData::OpenData()
{
    const QString message = CheckOldBookFolder(LbEditDir->text());
    if (!message.isEmpty()) {
        zk::showError(message);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on each return, and also when the module throws; the exception then goes
    // on to the caller of the dialog.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // A copy the module can correct. The field keeps the old text, so the two can be compared
    // afterwards.
    QString dir = LbEditDir->text();
    const bool pointed = FDM.SetDataBaseDir(LbSelect->text(), dir, false);
    if (pointed) {
        // The login's result is not used here; the converter window looks at FDataBaseOpened after
        // the dialog closes.
        FDM.LogIn();
        accept();
        return;
    }
    // A changed folder means the list no longer matches, so it is read again from the store. If
    // nothing changed, the user's entry stays as it is.
    if (dir != LbEditDir->text()) ShowList();
}
