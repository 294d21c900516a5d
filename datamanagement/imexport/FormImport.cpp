/*
 * Takes an import through its stages in one window: an own-format file is read and shown at once,
 * while delimited text passes through the field mapping, the rows as read and the journal lines
 * made from them. m_stage holds the current stage and decides what the save and cancel buttons do
 * and which table the grid shows. TImportCore reads, converts and saves; the window displays its
 * tables and messages. The grid model reads those tables in place, so it is detached before the
 * rows are read again and before the core is destroyed.
 */
#include "FormImport.h"

#include "Prompt.h"
#include "WaitCursor.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace zk::imexport {

namespace {

// Shown columns: field, caption, converter (0 none, 1 category, 2 tax, 3 item, 4 shop, 5 person, 6 voucher).
struct Shown {
    const char* field;
    const char* caption;
    // Index into the conv array in fillGrid, so the numbers here and the order there must agree.
    int converter;
};
// The order matters: fillGrid reuses the first three entries for delimited rows, RowOfImportNo
// reads the number from column 0, and Cell draws its error mark only in column 1.
const Shown shown[] = {
    {"ImportNo", "No", 0},        {"Sucsses", "エラー", 0},  {"RECDATE", "日付", 0},
    {"KARICODE", "入金先", 1},    {"KASICODE", "出金元", 1}, {"KINGAKU", "金額", 0},
    {"QUANTITY", "数量", 0},      {"ZEIATUKAI", "税扱い", 2}, {"ZEIRITU", "税率", 0},
    {"HINMEICODE", "品名", 3},    {"SHOPCODE", "店名", 4},   {"PERSONCODE", "使用者", 5},
    {"BIKOU", "備考", 0},         {"RECEIPTNO", "伝票番号", 6},
};
// The further columns of delimited rows, shown when mapped.
const Shown delimitedShown[] = {
    {"RECEIPTNO", "伝票番号", 6}, {"GYONO", "行番号", 0},      {"HimokuCode", "費目", 1},
    {"KARICODE", "入金先", 1},    {"KASICODE", "出金元", 1},   {"KINGAKU", "金額", 0},
    {"KariGaku", "借方金額", 0},  {"KasiGaku", "貸方金額", 0}, {"QUANTITY", "数量", 0},
    {"HINMEICODE", "品名", 3},    {"SHOPCODE", "店名", 4},     {"PERSONCODE", "使用者", 5},
    {"ZEIRITU", "税率", 0},       {"ZEIATUKAI", "税扱い", 2},  {"KariZeiatu", "借方税扱", 2},
    {"KasiZeiatu", "貸方税扱", 2}, {"BIKOU", "備考", 0},
};


}  // namespace

// The rows or lines a stage shows, read from the import's table as the
// view paints them: tens of thousands of rows cost no copy, and the view
// asks only for the rows on screen. Reading never moves the table's
// current row.
class TImportRowsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    struct Column {
        QString caption;
        // Points at the table's own field object, which must stay alive as long as the columns are
        // shown.
        TImportField* field;
        TCodeConvert* convert;  // the name of a position; nullptr: the value itself
        bool toName;            // the converter's name in the book, else the file's
    };

    // The row count is taken once here, so a table that grows later needs another Show. The reset
    // makes the view drop its old indexes before the new columns are used. A null table gives zero
    // rows.
    void Show(TImportTable* table, std::vector<Column> columns)
    {
        beginResetModel();
        m_table = table;
        m_columns = std::move(columns);
        m_rows = table ? table->RecordCount() : 0;
        endResetModel();
    }
    // Before the table is read again: nothing shows until the next Show.
    void Detach() { Show(nullptr, {}); }

    QString Cell(int row, int col) const
    {
        // The live record count is checked besides m_rows, so a table that has shrunk since Show
        // gives empty cells rather than a read past its end.
        if (!m_table || row < 0 || row >= m_rows || row >= m_table->RecordCount() || col < 0 ||
            col >= int(m_columns.size()))
            return {};
        const Column& c = m_columns[size_t(col)];
        const TImportField& f = *c.field;
        // The stored number is a position in the converter's list. A null one skips the lookup and
        // falls through to the plain value below.
        if (c.convert && !f.IsNullAt(row))
            return c.toName ? c.convert->GetToName(f.AsIntegerAt(row)) : c.convert->GetFromName(f.AsIntegerAt(row));
        // The mark is inverted: true gives an empty cell and false gives the cross.
        if (f.DataType() == zk::ds::TFieldType::ftBoolean && col == 1)
            return f.AsBooleanAt(row) ? QString() : QStringLiteral("×");
        if (f.DataType() == zk::ds::TFieldType::ftDate)
            return f.IsNullAt(row) ? QString() : f.AsDateAt(row).toString(QStringLiteral("yyyy/MM/dd"));
        return f.AsStringAt(row);
    }
    // The row showing the line with this ImportNo, -1: none.
    int RowOfImportNo(int importNo) const
    {
        // The first column is taken to be ImportNo, as in both layouts fillGrid builds. The number
        // is searched for by value and not used as a row index, and the first match wins.
        if (!m_table || m_columns.empty()) return -1;
        const TImportField& f = *m_columns.front().field;
        const int n = std::min(m_rows, m_table->RecordCount());
        for (int r = 0; r < n; ++r)
            if (f.AsIntegerAt(r) == importNo) return r;
        return -1;
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return Cell(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        if (orientation == Qt::Horizontal)
            return section >= 0 && section < int(m_columns.size()) ? m_columns[size_t(section)].caption : QString();
        return section + 1;
    }

private:
    TImportTable* m_table = nullptr;
    std::vector<Column> m_columns;
    int m_rows = 0;
};


TFormImport::TFormImport(TDatMod& dm, QWidget* parent, IImportDialogs* dialogs) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("インポート"));
    // The core needs its dialogs at construction, while the real dialogs need the core's category
    // table and converter list. So the dialogs are made first, then the core, and the setters
    // below close the circle. Dialogs passed in by the caller are not owned and get no such setup.
    if (!dialogs) {
        m_guiDialogs = std::make_unique<TGuiImportDialogs>(this);
        dialogs = m_guiDialogs.get();
    }
    m_dialogs = dialogs;
    m_core = std::make_unique<TImportCore>(dm, dialogs);
    if (m_guiDialogs) {
        m_guiDialogs->SetHimokuTbl(&m_core->MasterMod().HimokuTbl);
        m_guiDialogs->SetHimokuConvert(&m_core->HimokuConvertList());
    }
    m_progress = std::make_unique<TFormProgress>(this);
    // m_core is declared after m_progress and m_guiDialogs in the class, so it is destroyed before
    // the objects it points to.
    m_core->SetProgress(m_progress.get());

    auto* outer = new QVBoxLayout(this);
    m_frame = new TFrameFieldMatch(this);
    m_frame->SetImport(m_core.get());
    m_frame->hide();
    outer->addWidget(m_frame, 1);
    m_dataPage = new QWidget(this);
    outer->addWidget(m_dataPage, 1);
    auto* lay = new QVBoxLayout(m_dataPage);
    lay->setContentsMargins(0, 0, 0, 0);
    BvLbTitle = new QLabel(QStringLiteral("読み込むデータ"), this);
    lay->addWidget(BvLbTitle);
    LbInfo = new QLabel(this);
    lay->addWidget(LbInfo);
    Grid = new QTableView(this);
    m_rows = new TImportRowsModel(this);
    Grid->setModel(m_rows);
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
    ClrBtnSaveSettei = new QPushButton(QStringLiteral("設定保存"), this);
    ClrBtnExcangeList = new QPushButton(QStringLiteral("変換リスト"), this);
    buttons->addWidget(ClrBtnSaveSettei);
    buttons->addWidget(ClrBtnExcangeList);
    buttons->addStretch();
    BtnSave = new QPushButton(QStringLiteral("保存する"), this);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnCancel);
    lay->addLayout(buttons);
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(ClrBtnSaveSettei, &QPushButton::clicked, this, [this] { m_frame->BtnSaveSetteiClick(); });
    connect(ClrBtnExcangeList, &QPushButton::clicked, this, [this] { BtnExcangeListClick(); });
    connect(m_frame->BtnOK, &QPushButton::clicked, this, [this] { FrameFieldMatchClrBtnOKClick(); });
    connect(m_frame->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Memo1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { Memo1DblClick(Memo1->row(item)); });
    resize(900, 600);
}

TFormImport::~TFormImport()
{
    // The grid reads the core's tables, which go before the grid does.
    m_rows->Detach();
}

// True means there is something to show, not that rows were read: with delimited text ReadFile
// returns false, yet the mapping opens and the result is true. False makes ImportExecute return
// without showing the window.
bool TFormImport::ReadAndShow()
{
    const bool ok = m_core->ReadFile();
    m_progress->hide();
    if (!ok) {
        // Delimited text goes through the mapping; an empty file or an
        // own-format file of another version was refused with its message.
        if (m_core->ZumiMode() || m_core->ReadText().isEmpty()) return false;
        m_core->SetupDelimitedImport();
        showMapping();
        return true;
    }
    // Set before fillGrid, which chooses its table and columns by the stage.
    m_stage = TStage::Own;
    m_frame->hide();
    m_dataPage->show();
    ClrBtnSaveSettei->hide();
    ClrBtnExcangeList->hide();
    BtnSave->setText(QStringLiteral("保存する"));
    showMessages(m_core->ImportErrorInfo(), m_core->FatelError(), QStringLiteral("このデータでよろしかったら保存してください。"));
    fillGrid();
    return true;
}

void TFormImport::showMessages(const QList<TImportMessage>& messages, bool failed, const QString& okText,
                               bool noErrorLine)
{
    Memo1->clear();
    for (const TImportMessage& m : messages) {
        auto* item = new QListWidgetItem(m.text, Memo1);
        // The number is stored one higher and Memo1DblClick takes one off again: ImportNo 41 is
        // kept as 42. The line added below when there are no errors carries no number, so a double
        // click on it does nothing.
        item->setData(Qt::UserRole, m.importNo + 1);
    }
    // This is a copy that takes effect only with setPalette below. Both branches set the colour,
    // since the red of an earlier stage would otherwise remain.
    QPalette pal = LbInfo->palette();
    if (failed) {
        LbInfo->setText(QStringLiteral("インポートデータにエラーがあります。エラーデータ以外をインポートすることもできます。"));
        pal.setColor(QPalette::WindowText, Qt::red);
    } else {
        LbInfo->setText(okText);
        pal.setColor(QPalette::WindowText, Qt::black);
        if (noErrorLine) Memo1->addItem(QStringLiteral("エラーはありません。"));
    }
    LbInfo->setPalette(pal);
}

void TFormImport::showMapping()
{
    m_stage = TStage::Mapping;
    m_dataPage->hide();
    m_frame->FrameShow();
}

void TFormImport::FrameFieldMatchClrBtnOKClick()
{
    // CheckField also passes the mapping to the core, so it has to run before ReadDelimitedRows.
    if (!m_frame->CheckField()) return;
    bool ok = false;
    {
        TWaitCursor wait;
        setEnabled(false);
        m_rows->Detach();  // the rows it showed are read again
        ok = m_core->ReadDelimitedRows();
        setEnabled(true);
    }
    m_progress->hide();
    if (!ok) return;  // cancelled: the mapping stays
    // Kept apart from the core's list, which showLines reads for the converted data, so that
    // stepping back can still show the messages from reading.
    m_readMessages = m_core->ImportErrorInfo();
    showRows();
}

void TFormImport::showRows(bool back)
{
    m_stage = TStage::Rows;
    m_frame->hide();
    m_dataPage->show();
    ClrBtnSaveSettei->show();
    ClrBtnExcangeList->show();
    BtnSave->setText(QStringLiteral("次へ"));
    BtnCancel->setText(QStringLiteral("キャンセル"));
    BvLbTitle->setText(QStringLiteral("読み込むデータ"));
    bool failed = false;
    // One message with text is enough to count as failed; entries with empty text are passed over.
    for (const TImportMessage& m : m_readMessages)
        if (!m.text.isEmpty()) failed = true;
    if (back) {
        // Back from the converted lines the read rows are offered as they
        // were accepted: the plain text in black, with the reading messages.
        showMessages(m_readMessages, false, QStringLiteral("このデータでよろしかった次へ"), false);
    } else {
        showMessages(m_readMessages, failed || m_core->FailedCount(m_core->ImportClt) > 0,
                     QStringLiteral("このデータでよろしかった次へ"));
    }
    fillGrid();
}

void TFormImport::showLines()
{
    m_stage = TStage::Lines;
    BtnSave->setText(QStringLiteral("保存する"));
    BtnCancel->setText(QStringLiteral("戻る"));
    BvLbTitle->setText(QStringLiteral("変換されたデータ"));
    // Here the fatal flag or a failed line turns the notice red. A message alone does not, unlike
    // after reading.
    showMessages(m_core->ImportErrorInfo(), m_core->FatelError() || m_core->FailedCount(m_core->InterClt) > 0,
                 QStringLiteral("このデータでよろしかったら保存してください。"));
    fillGrid();
}

void TFormImport::BtnCancelClick()
{
    // Lines goes back to the rows already read without reading them again, Rows returns to the
    // mapping, and the other two stages have nothing before them and close the window.
    switch (m_stage) {
    case TStage::Own:
    case TStage::Mapping: reject(); break;
    case TStage::Rows: showMapping(); break;
    case TStage::Lines: showRows(true); break;
    }
}

void TFormImport::BtnExcangeListClick()
{
    const TDelimitedOptions& o = m_core->DelimitedOptions();
    const bool useZei = o.Mapped(QStringLiteral("ZEIATUKAI")) || o.Mapped(QStringLiteral("KariZeiatu"));
    // False covers an empty list as well as an editor closed without changes, and the current
    // stage then stays on screen.
    if (!m_frame->ShowMatchList(m_core->SimpleHimokuMode(), useZei)) return;
    zk::showMessage(QStringLiteral("設定が変更されましたので戻します。"), zk::MsgType::Information);
    // The rows hold positions of the list as it was: from the converted
    // lines the rows are read again with the new list before they show.
    if (m_stage == TStage::Lines) {
        bool ok = false;
        {
            TWaitCursor wait;
            m_rows->Detach();
            ok = m_core->ReadDelimitedRows();
        }
        m_progress->hide();
        if (!ok) {
            showMapping();
            return;
        }
        m_readMessages = m_core->ImportErrorInfo();
        showRows();
        return;
    }
    // From the read rows this leads to the mapping, where "次へ" reads the rows again with the
    // changed list.
    BtnCancelClick();
}

bool TFormImport::ImportExecute()
{
    if (!ReadAndShow()) return false;
    // accept is called only after SaveImport has succeeded, so closing the window in another way
    // gives false.
    return exec() == QDialog::Accepted;
}

void TFormImport::fillGrid()
{
    const bool lines = m_stage == TStage::Lines;
    TImportTable& t = lines ? m_core->InterClt : m_core->ImportClt;
    std::vector<Shown> cols;
    if (m_stage == TStage::Rows) {
        // The mapped columns only, with the number, the date and the mark.
        cols = {shown[0], shown[1], shown[2]};
        for (const Shown& s : delimitedShown)
            if (m_core->DelimitedOptions().Mapped(QLatin1String(s.field))) cols.push_back(s);
    } else {
        cols.assign(std::begin(shown), std::end(shown));
    }
    // Slot n serves the entries whose converter is n: SHOPCODE has 4 and gets the shop list. Slot
    // 0 is null, which makes Cell print the value itself.
    TCodeConvert* conv[] = {nullptr,
                            &m_core->HimokuConvertList(),
                            &m_core->ZeiConvertList(),
                            &m_core->HinmeiConvertList(),
                            &m_core->ShopConvertList(),
                            &m_core->PersonConvertList(),
                            &m_core->ReceiptConvertList()};
    // Read delimited rows show the category names as the file wrote them.
    const bool fromNames = m_stage == TStage::Rows;
    std::vector<TImportRowsModel::Column> columns;
    // Only category columns can use the book's name: KARICODE goes through GetToName for converted
    // lines and through GetFromName for read rows, while SHOPCODE goes through GetFromName in
    // both.
    for (const Shown& s : cols)
        columns.push_back({QString::fromUtf8(s.caption), &t.FieldByName(QLatin1String(s.field)), conv[s.converter],
                           s.converter == 1 && !fromNames});
    m_rows->Show(&t, std::move(columns));
    Grid->resizeColumnsToContents();
    LbRecCount->setText(QStringLiteral("%1行").arg(t.RecordCount()));
}

void TFormImport::BtnSaveClick()
{
    if (m_stage == TStage::Rows) {
        const TDelimitedOptions& o = m_core->DelimitedOptions();
        // EditZei is asked only when the file supplies neither a tax treatment nor a voucher
        // number. With just HimokuCode and KINGAKU mapped it opens, and refusing it keeps the rows
        // on screen; with ZEIATUKAI mapped it is skipped.
        const bool taxOrVoucher = o.Mapped(QStringLiteral("ZEIATUKAI")) || o.Mapped(QStringLiteral("KariZeiatu")) ||
                                  o.Mapped(QStringLiteral("RECEIPTNO"));
        if (!taxOrVoucher && m_dialogs && !m_dialogs->EditZei(m_core->HimokuConvertList(), m_core->ZeiKeyWords()))
            return;
        bool ok = false;
        {
            TWaitCursor wait;
            ok = m_core->ConvertImportRows();
        }
        if (ok) showLines();
        return;
    }
    TWaitCursor wait;
    // This serves the own-format rows and the converted lines, as the mapping hides the button.
    // When saving fails the window stays open.
    if (m_core->SaveImport()) accept();
}

void TFormImport::Memo1DblClick(int messageRow)
{
    QListWidgetItem* item = Memo1->item(messageRow);
    if (!item || !item->data(Qt::UserRole).isValid()) return;
    const int r = m_rows->RowOfImportNo(item->data(Qt::UserRole).toInt() - 1);
    // A message whose number belongs to no shown row moves nothing.
    if (r < 0) return;
    Grid->selectRow(r);
    Grid->scrollTo(m_rows->index(r, 0));
}

}  // namespace zk::imexport
