#include "FormImport.h"

#include "WaitCursor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zk::imexport {

namespace {

// Shown columns: field, caption, converter (0 none, 1 category, 2 tax, 3 item, 4 shop, 5 person, 6 voucher).
struct Shown {
    const char* field;
    const char* caption;
    int converter;
};
const Shown shown[] = {
    {"ImportNo", "No", 0},        {"Sucsses", "エラー", 0},  {"RECDATE", "日付", 0},
    {"KARICODE", "入金先", 1},    {"KASICODE", "出金元", 1}, {"KINGAKU", "金額", 0},
    {"QUANTITY", "数量", 0},      {"ZEIATUKAI", "税扱い", 2}, {"ZEIRITU", "税率", 0},
    {"HINMEICODE", "品名", 3},    {"SHOPCODE", "店名", 4},   {"PERSONCODE", "使用者", 5},
    {"BIKOU", "備考", 0},         {"RECEIPTNO", "伝票番号", 6},
};

}  // namespace

TFormImport::TFormImport(TDatMod& dm, QWidget* parent, IImportDialogs* dialogs) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("インポート"));
    if (!dialogs) {
        m_guiDialogs = std::make_unique<TGuiImportDialogs>(this);
        dialogs = m_guiDialogs.get();
    }
    m_core = std::make_unique<TImportCore>(dm, dialogs);
    if (m_guiDialogs) m_guiDialogs->SetHimokuTbl(&m_core->MasterMod().HimokuTbl);
    m_progress = std::make_unique<TFormProgress>(this);
    m_core->SetProgress(m_progress.get());

    auto* lay = new QVBoxLayout(this);
    BvLbTitle = new QLabel(QStringLiteral("読み込むデータ"), this);
    lay->addWidget(BvLbTitle);
    LbInfo = new QLabel(this);
    lay->addWidget(LbInfo);
    Grid = new QTableWidget(this);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->verticalHeader()->hide();
    lay->addWidget(Grid, 3);
    LbRecCount = new QLabel(QStringLiteral("0行"), this);
    lay->addWidget(LbRecCount, 0, Qt::AlignRight);
    lay->addWidget(new QLabel(QStringLiteral("エラー情報"), this));
    lay->addWidget(new QLabel(QStringLiteral("下のリストをダブルクリックすると、該当するデータが表示されます。"), this));
    Memo1 = new QListWidget(this);
    lay->addWidget(Memo1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnSave = new QPushButton(QStringLiteral("保存する"), this);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnCancel);
    lay->addLayout(buttons);
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Memo1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { Memo1DblClick(Memo1->row(item)); });
    resize(900, 600);
}

TFormImport::~TFormImport() = default;

bool TFormImport::ReadAndShow()
{
    const bool ok = m_core->ReadFile();
    m_progress->hide();
    if (!ok) return false;
    Memo1->clear();
    for (const TImportMessage& m : m_core->ImportErrorInfo()) {
        auto* item = new QListWidgetItem(m.text, Memo1);
        item->setData(Qt::UserRole, m.importNo + 1);
    }
    QPalette pal = LbInfo->palette();
    if (m_core->FatelError()) {
        LbInfo->setText(QStringLiteral("インポートデータにエラーがあります。エラーデータ以外をインポートすることもできます。"));
        pal.setColor(QPalette::WindowText, Qt::red);
    } else {
        LbInfo->setText(QStringLiteral("このデータでよろしかったら保存してください。"));
        pal.setColor(QPalette::WindowText, Qt::black);
        Memo1->addItem(QStringLiteral("エラーはありません。"));
    }
    LbInfo->setPalette(pal);
    fillGrid();
    return true;
}

bool TFormImport::ImportExecute()
{
    if (!ReadAndShow()) return false;
    return exec() == QDialog::Accepted;
}

void TFormImport::fillGrid()
{
    zk::ds::TClientDataSet& t = m_core->ImportClt;
    const int cols = int(std::size(shown));
    Grid->clear();
    Grid->setColumnCount(cols);
    QStringList captions;
    for (const Shown& s : shown) captions << QString::fromUtf8(s.caption);
    Grid->setHorizontalHeaderLabels(captions);
    Grid->setRowCount(t.RecordCount());
    TCodeConvert* conv[] = {nullptr,
                            &m_core->HimokuConvertList(),
                            &m_core->ZeiConvertList(),
                            &m_core->HinmeiConvertList(),
                            &m_core->ShopConvertList(),
                            &m_core->PersonConvertList(),
                            &m_core->ReceiptConvertList()};
    int row = 0;
    Grid->setUpdatesEnabled(false);
    for (t.First(); !t.Eof(); t.Next(), ++row) {
        for (int c = 0; c < cols; ++c) {
            zk::ds::TField& f = t.FieldByName(QLatin1String(shown[c].field));
            QString text;
            if (shown[c].converter && !f.IsNull()) {
                text = shown[c].converter == 1 ? conv[1]->GetToName(f.AsInteger())
                                               : conv[shown[c].converter]->GetFromName(f.AsInteger());
            } else if (c == 1) {
                text = f.AsBoolean() ? QString() : QStringLiteral("×");
            } else if (f.DataType() == zk::ds::TFieldType::ftDate) {
                text = f.AsDate().toString(QStringLiteral("yyyy/MM/dd"));
            } else {
                text = f.AsString();
            }
            Grid->setItem(row, c, new QTableWidgetItem(text));
        }
    }
    Grid->setUpdatesEnabled(true);
    Grid->resizeColumnsToContents();
    LbRecCount->setText(QStringLiteral("%1行").arg(t.RecordCount()));
}

void TFormImport::BtnSaveClick()
{
    TWaitCursor wait;
    if (m_core->SaveImport()) accept();
}

void TFormImport::Memo1DblClick(int messageRow)
{
    QListWidgetItem* item = Memo1->item(messageRow);
    if (!item || !item->data(Qt::UserRole).isValid()) return;
    const int importNo = item->data(Qt::UserRole).toInt() - 1;
    for (int r = 0; r < Grid->rowCount(); ++r) {
        if (Grid->item(r, 0) && Grid->item(r, 0)->text().toInt() == importNo) {
            Grid->selectRow(r);
            Grid->scrollToItem(Grid->item(r, 0));
            return;
        }
    }
}

}  // namespace zk::imexport
