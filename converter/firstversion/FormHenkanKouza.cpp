/*
 * Asks which account each income and expense item of a first-version book is to use, in two tables
 * of item and account name. The items are read from the source folder when the window is first
 * shown, and OK writes both tables into the caller's list. Each table keeps the accepted values
 * apart from the cell texts: an edit is trimmed, cut to length and refused if empty before it
 * counts. Both offer the same pick list, made of all the account names currently in either table.
 */
#include "FormHenkanKouza.h"

#include "Prompt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputMethod>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zk::ver1 {

// Set by the constructor and cleared by the destructor, but only while it still points to the
// window being destroyed.
TFormHenkanKouza* FormHenkanKouza = nullptr;

namespace {

// The value cell's editor: an editable pick list of the account names.
class KouzaPickDelegate : public QStyledItemDelegate {
public:
    // The table is also the delegate's QObject parent and deletes it, so FOwner stays valid for
    // the delegate's whole life.
    explicit KouzaPickDelegate(TVer1ValueListEditor* owner) : QStyledItemDelegate(owner), FOwner(owner) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        // The combo box must not add typed text to its own items; the names are collected from the
        // tables instead.
        box->setInsertPolicy(QComboBox::NoInsert);
        // Asked anew for every editor, so a name just entered in one table is at once on offer in
        // the other.
        if (FOwner->PickList) box->addItems(FOwner->PickList());
        box->lineEdit()->setMaxLength(TVer1ValueListEditor::MaxValueLength);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Sets the text rather than an index, because the value need not be among the listed
        // names.
        static_cast<QComboBox*>(editor)->setEditText(index.data().toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // An empty text is passed on as well; ValueChanged then puts the previous account back.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText().trimmed());
    }

private:
    TVer1ValueListEditor* FOwner;
};

const QString kKouzaSizeNotice = QStringLiteral(
    "名称が長すぎる費目か存在します。\r\r自動的に長さが調整されますので、後で名称を確認してください。\r現在の名称は費目設定のメモ欄に転記されます。");

}  // namespace

TVer1ValueListEditor::TVer1ValueListEditor(const QString& keyTitle, const QString& valueTitle, QWidget* parent)
    : QTableWidget(0, 2, parent)
{
    setHorizontalHeaderLabels({keyTitle, valueTitle});
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the value column gets the pick list.
    setItemDelegateForColumn(1, new KouzaPickDelegate(this));
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    // This signal comes for changes made by code as well as by the user, hence the FLoading flag.
    connect(this, &QTableWidget::itemChanged, this, &TVer1ValueListEditor::ValueChanged);
}

void TVer1ValueListEditor::SetLines(const QList<QPair<QString, QString>>& lines)
{
    // Filling the cells raises itemChanged. Without the flag, ValueChanged would write to an entry
    // of FValues that does not exist yet, since each value is appended only after its cell is set.
    FLoading = true;
    setRowCount(int(lines.size()));
    FValues.clear();
    for (int r = 0; r < lines.size(); ++r) {
        auto* key = new QTableWidgetItem(lines[r].first);
        // Leaving out the editable flag keeps the item's name fixed, although every edit trigger
        // is on.
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(r, 0, key);
        setItem(r, 1, new QTableWidgetItem(lines[r].second));
        FValues.append(lines[r].second);
    }
    FLoading = false;
}

QList<QPair<QString, QString>> TVer1ValueListEditor::Lines() const
{
    QList<QPair<QString, QString>> out;
    // The value comes from FValues, so a text still being typed in an open editor is not included.
    for (int r = 0; r < rowCount(); ++r) out.append({item(r, 0)->text(), Value(r)});
    return out;
}

QString TVer1ValueListEditor::Value(int row) const
{
    // A row out of range gives an empty string.
    return FValues.value(row);
}

void TVer1ValueListEditor::SetValueByUser(int row, const QString& value)
{
    // Goes through the cell, so the value passes the same checks as one typed in. The row must
    // exist.
    item(row, 1)->setText(value);
}

void TVer1ValueListEditor::ValueChanged(QTableWidgetItem* changed)
{
    if (FLoading || changed->column() != 1) return;
    const int row = changed->row();
    // Trimmed first and cut afterwards, so leading blanks use up none of the allowed length: "  現金
    // " becomes "現金".
    const QString text = changed->text().trimmed().left(MaxValueLength);
    // Writing the corrected text back raises itemChanged again; the flag makes that nested call
    // return at once. If the cell held "現金" and the user clears it, "現金" comes back and FValues is
    // unchanged.
    FLoading = true;
    if (text.isEmpty()) changed->setText(FValues.value(row));  // an account is required
    else {
        changed->setText(text);
        FValues[row] = text;
    }
    FLoading = false;
}

void TVer1ValueListEditor::focusInEvent(QFocusEvent* event)
{
    QTableWidget::focusInEvent(event);
    // Done after the base class has handled the focus, so that the input method is on whichever
    // cell is current, ready for typing Japanese names.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    QGuiApplication::inputMethod()->show();
}

TFormHenkanKouza::TFormHenkanKouza(QWidget* parent) : QDialog(parent)
{
    FormHenkanKouza = this;
    setObjectName(QStringLiteral("FormHenkanKouza"));
    setWindowTitle(QStringLiteral("口座設定"));
    // The object outlives its closing; whoever created it, for instance on the stack, also ends
    // its life.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    // Adds each label to the layout in the order of the calls and returns it, so that the warning
    // can be kept in LbNote.
    auto text = [&](const QString& t) {
        auto* l = new QLabel(t, this);
        l->setWordWrap(true);
        layout->addWidget(l);
        return l;
    };
    text(QStringLiteral("費目ごとに入出金時に使用する口座を設定できます。口座名を入力してください。(全て現金でもOKです。)"));
    text(QStringLiteral("口座の名称、種類は変換完了後、口座の費目設定で修正してください。"));
    LbNote = text(QStringLiteral("注意）ここで表示される費目は、現在使用していないけど過去にデータが存在する費目も含まれます。"));
    LbNote->setObjectName(QStringLiteral("LbNote"));
    LbNote->setStyleSheet(QStringLiteral("color: red;"));
    LbNote->setVisible(false);

    auto* editors = new QHBoxLayout;
    FIriList = new TVer1ValueListEditor(QStringLiteral("収入費目"), QStringLiteral("入金先 口座名"), this);
    FIriList->setObjectName(QStringLiteral("FIriList"));
    FDeruList = new TVer1ValueListEditor(QStringLiteral("支出費目"), QStringLiteral("出金元 口座名"), this);
    FDeruList->setObjectName(QStringLiteral("FDeruList"));
    for (TVer1ValueListEditor* e : {FIriList, FDeruList}) {
        // Both tables ask the window, not themselves, which is how they come to share one list of
        // names.
        e->PickList = [this] { return KouzaNames(); };
        e->setMinimumSize(300, 260);
        editors->addWidget(e);
    }
    layout->addLayout(editors);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &TFormHenkanKouza::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormHenkanKouza::~TFormHenkanKouza()
{
    if (FormHenkanKouza == this) FormHenkanKouza = nullptr;
}

void TFormHenkanKouza::MakeHimokuList(const QString& inDataBaseDir)
{
    // The namespace is needed: inside the class the plain name finds this method and not the
    // function that reads the folder.
    const THimokuLists lists = zk::ver1::MakeHimokuList(inDataBaseDir);
    FIriList->SetLines(lists.Iri);
    FDeruList->SetLines(lists.Deru);
    FHideHimokuExist = lists.HideHimokuExist;
    FSizeOver = lists.SizeOver;
    LbNote->setVisible(FHideHimokuExist);
    // Also set when a caller loads the lists before showing the window, so that showEvent does not
    // read them again over the user's edits.
    FLoaded = true;
}

QStringList TFormHenkanKouza::KouzaNames() const
{
    QStringList names;
    for (const TVer1ValueListEditor* e : {FIriList, FDeruList})
        for (int r = 0; r < e->rowCount(); ++r)
            if (!e->Value(r).isEmpty()) names.append(e->Value(r));
    // std::unique drops only neighbouring duplicates, so the names are sorted first: A, B, A
    // becomes A, A, B and then A, B.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void TFormHenkanKouza::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FTragerDir must be set before the window is shown; while it is empty nothing is loaded, and
    // a later showing tries again.
    if (!FLoaded && !FTragerDir.isEmpty()) MakeHimokuList(FTragerDir);
    if (FSizeOver && !FSizeNoticeShown) {
        FSizeNoticeShown = true;
        // Put off until the event loop runs, so the window is on screen before the message covers
        // it. With this as context, the call is dropped if the window is destroyed first. The flag
        // set above keeps the notice to one showing.
        QTimer::singleShot(0, this, [] { zk::showMessage(kKouzaSizeNotice, zk::MsgType::Information); });
    }
}

void TFormHenkanKouza::BtnOkClick()
{
    // The list belongs to the caller and must live until the dialog closes. It is replaced as a
    // whole, and only here, so a cancel leaves it alone; without a list, OK merely closes the
    // window.
    if (FKouzaHenkanList) {
        THimokuLists lists;
        lists.Iri = FIriList->Lines();
        lists.Deru = FDeruList->Lines();
        *FKouzaHenkanList = KouzaHenkanListOf(lists);
    }
    accept();
}

}  // namespace zk::ver1
