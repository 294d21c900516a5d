/*
 * Lets the user pair each field of a delimited text with a field of the journal, choose how the
 * text is to be split and read, and see the result in a preview. m_match holds the state:
 * readControls copies the controls into it, and showRows and FillPreview draw the field list and
 * the preview from it. CheckField turns that state into options for the import core. The same
 * state, together with the core's category conversions, tax keywords and partner name, can be
 * saved to a settings file and loaded back.
 */
#include "FrameFieldMatch.h"

#include "ExpandCurrencyGrid.h"
#include "ImportForms.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zk::imexport {

namespace {

// This includes the two heading rows, so 20 - 2 = 18 lines of text fit below them.
constexpr int PreviewRows = 20;
constexpr int PreviewFixedRows = 2;
const QString SettingsFilter = QStringLiteral("ずみか君形式 (*.zxf)|*.zxf|すべて (*.*)|*.*");

// The ids count from 0 in the order of items and are stored unchanged in TFieldMatchChoices, so
// the item lists and those values must agree. At least one item is required, since button 0 is
// checked at the end.
QGroupBox* matchRadios(const QString& title, const QStringList& items, QButtonGroup*& group, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* lay = new QHBoxLayout(box);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* rb = new QRadioButton(items[i], box);
        group->addButton(rb, i);
        lay->addWidget(rb);
    }
    group->button(0)->setChecked(true);
    return box;
}

QComboBox* combo(const QStringList& items, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->addItems(items);
    c->setCurrentIndex(0);
    return c;
}

QString qtFilter(const QString& filter)
{
    // "name|pattern|name|pattern" as the file dialog wants it.
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Only the names are kept, since they already carry their patterns in brackets: SettingsFilter
    // becomes "ずみか君形式 (*.zxf);;すべて (*.*)", the form QFileDialog parses.
    for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i];
    return out.join(QStringLiteral(";;"));
}

}  // namespace

TFrameFieldMatch::TFrameFieldMatch(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("読み込むデータのフィールド対応を指定して下さい。"), this));
    auto* top = new QHBoxLayout;
    VlLstField = new QTableWidget(0, 2, this);
    VlLstField->setHorizontalHeaderLabels({QStringLiteral("入力フィールド名"), QStringLiteral("変換フィールド名")});
    VlLstField->verticalHeader()->hide();
    VlLstField->horizontalHeader()->setStretchLastSection(true);
    VlLstField->setColumnWidth(0, 160);
    VlLstField->setSelectionBehavior(QAbstractItemView::SelectRows);
    VlLstField->setSelectionMode(QAbstractItemView::SingleSelection);
    top->addWidget(VlLstField, 1);

    auto* right = new QVBoxLayout;
    auto* format = new QGroupBox(QStringLiteral("読み込むデータの形式"), this);
    auto* fl = new QGridLayout(format);
    fl->addWidget(matchRadios(QStringLiteral("一行目にフィールド名"), FieldNameItems(), RGrpFieldName, format), 0, 0);
    fl->addWidget(matchRadios(QStringLiteral("文字列の囲い記号"), KakoiItems(), RGrpKakoi, format), 0, 1);
    fl->addWidget(matchRadios(QStringLiteral("区切り記号"), KugiriItems(), RGrpKugiri, format), 1, 0, 1, 2);
    auto* combos = new QGridLayout;
    CmbBoxDate = combo(DateItems(), format);
    CmbBoxThousand = combo(ThousandItems(), format);
    CmbBoxCurrencyString = combo(CurrencyItems(), format);
    combos->addWidget(new QLabel(QStringLiteral("日付の形式"), format), 0, 0);
    combos->addWidget(CmbBoxDate, 0, 1);
    combos->addWidget(new QLabel(QStringLiteral("数字の桁区切り"), format), 1, 0);
    combos->addWidget(CmbBoxThousand, 1, 1);
    combos->addWidget(new QLabel(QStringLiteral("通貨記号"), format), 2, 0);
    combos->addWidget(CmbBoxCurrencyString, 2, 1);
    fl->addLayout(combos, 2, 0, 1, 2);
    right->addWidget(format);
    right->addWidget(new QLabel(QStringLiteral("以下の変換フィールドは排他的に使用します。"), this));
    right->addWidget(new QLabel(QStringLiteral("　費目　⇔　入金先(借方)，出金元(貸方)"), this));
    right->addWidget(new QLabel(QStringLiteral("　金額　⇔　借方金額，貸方金額"), this));
    right->addWidget(new QLabel(QStringLiteral("　税扱い　⇔　借方税扱，貸方税扱"), this));
    right->addWidget(new QLabel(QStringLiteral("上記、費目と金額の項と日付は必須です。必ずして指定します。"), this));
    auto* buttons = new QHBoxLayout;
    BtnSaveSettei = new QPushButton(QStringLiteral("設定保存"), this);
    BtnLoadSettei = new QPushButton(QStringLiteral("設定呼出"), this);
    BtnMatchList = new QPushButton(QStringLiteral("変換リスト"), this);
    BtnMatchList->hide();
    buttons->addWidget(BtnSaveSettei);
    buttons->addWidget(BtnLoadSettei);
    buttons->addWidget(BtnMatchList);
    buttons->addStretch();
    right->addLayout(buttons);
    right->addStretch();
    auto* ok = new QHBoxLayout;
    ok->addStretch();
    BtnOK = new QPushButton(QStringLiteral("次へ"), this);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    ok->addWidget(BtnOK);
    ok->addWidget(BtnCancel);
    right->addLayout(ok);
    top->addLayout(right);
    lay->addLayout(top, 1);

    lay->addWidget(new QLabel(QStringLiteral("読み込むデータ  (20行のみ表示)"), this));
    SoftGrid1 = new TExpandCurrencyGrid(this);
    SoftGrid1->SetColCount(2);
    SoftGrid1->SetRowCount(PreviewRows);
    SoftGrid1->SetFixedRows(PreviewFixedRows);
    SoftGrid1->SetFixedCols(1);
    SoftGrid1->setMinimumHeight(220);
    lay->addWidget(SoftGrid1, 1);

    // A change of separator, quote or field-name line splits the first
    // line anew, so the mapping starts over.
    for (QButtonGroup* g : {RGrpFieldName, RGrpKakoi, RGrpKugiri})
        connect(g, &QButtonGroup::idClicked, this, [this] { FillFieldList(); });
    // These settings do not change how a line is split, so the mapping is kept and just the
    // choices are stored.
    for (QComboBox* c : {CmbBoxDate, CmbBoxThousand, CmbBoxCurrencyString})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { readControls(); });
    // List row r and preview column r + 1 belong to the same field, as column 0 holds the
    // captions: row 3 goes with column 4. FSelecting stops the selection made here from coming
    // back through OnSelectCell, and the other way round.
    connect(VlLstField, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (FSelecting || row < 0) return;
        FSelecting = true;
        if (row + 1 < SoftGrid1->ColCount()) SoftGrid1->SetCol(row + 1);
        FSelecting = false;
    });
    SoftGrid1->OnSelectCell = [this](int col, int, bool&) {
        // Column 0 has no field, and without fields the grid still keeps one spare column, so both
        // ends are checked.
        if (FSelecting || col < 1 || col - 1 >= VlLstField->rowCount()) return;
        FSelecting = true;
        VlLstField->setCurrentCell(col - 1, 1);
        FSelecting = false;
    };
    connect(BtnSaveSettei, &QPushButton::clicked, this, [this] { BtnSaveSetteiClick(); });
    connect(BtnLoadSettei, &QPushButton::clicked, this, [this] { BtnLoadSetteiClick(); });

    ChooseFile = [this](bool save) {
        const QString filter = qtFilter(SettingsFilter);
        // The dialog's overwrite question is switched off because BtnSaveSetteiClick asks it once
        // the suffix has been added: "a" becomes "a.zxf", a name the dialog has not seen.
        QString name = save ? QFileDialog::getSaveFileName(this, QString(), QStringLiteral("ImportField.zxf"), filter,
                                                           nullptr, QFileDialog::DontConfirmOverwrite)
                            : QFileDialog::getOpenFileName(this, QString(), QStringLiteral("ImportField.zxf"), filter);
        if (save && !name.isEmpty() && QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".zxf");
        return name;
    };
    MatchListEditor = [this](TMatchList& list, bool simple, bool useZei) {
        TFormMatchList d(list, simple, useZei, this);
        d.exec();
        // The result of exec is not used: what counts is whether the list changed, however the
        // window was closed.
        return d.Changed();
    };
}

void TFrameFieldMatch::readControls()
{
    // Taken by reference, so the assignments change m_match directly. Code that has m_match split,
    // check or save with the current settings calls this first.
    TFieldMatchChoices& c = m_match.Choices();
    c.FieldName = RGrpFieldName->checkedId();
    c.Kakoi = RGrpKakoi->checkedId();
    c.Kugiri = RGrpKugiri->checkedId();
    c.Date = CmbBoxDate->currentIndex();
    c.Thousand = CmbBoxThousand->currentIndex();
    c.CurrencyString = CmbBoxCurrencyString->currentIndex();
}

// Each combo box that changes runs readControls through its signal while later boxes still hold
// old values, so the call at the end stores the complete set. The three radio values must be ids
// that exist in their groups, since button gives null for others.
void TFrameFieldMatch::setControls(const TFieldMatchChoices& c)
{
    m_filling = true;
    RGrpFieldName->button(c.FieldName)->setChecked(true);
    RGrpKakoi->button(c.Kakoi)->setChecked(true);
    RGrpKugiri->button(c.Kugiri)->setChecked(true);
    CmbBoxDate->setCurrentIndex(c.Date);
    CmbBoxThousand->setCurrentIndex(c.Thousand);
    CmbBoxCurrencyString->setCurrentIndex(c.CurrencyString);
    m_filling = false;
    readControls();
}

void TFrameFieldMatch::FrameShow()
{
    FillFieldList();
    show();
}

void TFrameFieldMatch::FillFieldList()
{
    if (!m_core || m_core->ReadText().isEmpty()) return;
    TWaitCursor wait;
    readControls();
    // The choices and the text both have to be in m_match before it splits the first line.
    m_match.SetImportText(m_core->ReadText());
    const QString error = m_match.FillFieldList();
    showRows();
    FillPreview();
    if (!error.isEmpty()) zk::showError(error);
}

void TFrameFieldMatch::showRows()
{
    m_filling = true;
    const QList<TFieldRow>& rows = m_match.Rows();
    // Rows are added and cut at the end, so the boxes that remain keep the row number their
    // connection captured.
    VlLstField->setRowCount(int(rows.size()));
    QStringList picks{UnusedFieldName};
    picks << HenkanNames();
    for (int r = 0; r < rows.size(); ++r) {
        auto* key = new QTableWidgetItem(rows[r].Key);
        key->setFlags(key->flags() & ~Qt::ItemIsEditable);
        VlLstField->setItem(r, 0, key);
        // An existing box is reused, so the one whose signal led here through SetFieldValue is not
        // replaced while that signal is still running.
        auto* pick = qobject_cast<QComboBox*>(VlLstField->cellWidget(r, 1));
        if (!pick) {
            pick = new QComboBox(VlLstField);
            pick->addItems(picks);
            // textActivated reports the user's picks alone, so setting the text below does not
            // call SetFieldValue again.
            connect(pick, &QComboBox::textActivated, this, [this, r](const QString& text) { SetFieldValue(r, text); });
            VlLstField->setCellWidget(r, 1, pick);
        }
        pick->setCurrentText(rows[r].Value);
    }
    m_filling = false;
}

void TFrameFieldMatch::SetFieldValue(int row, const QString& name)
{
    m_match.SetValue(row, name);
    showRows();
    FillPreview();
}

void TFrameFieldMatch::FillPreview()
{
    const QList<TFieldRow>& rows = m_match.Rows();
    // One column more than there are fields, for the captions, and at least two, so that a column
    // that is not fixed remains when there are no fields.
    SoftGrid1->SetColCount(std::max(int(rows.size()) + 1, 2));
    SoftGrid1->SetFixedCols(1);
    SoftGrid1->ClearCells();
    SoftGrid1->SetCells(0, 0, QStringLiteral("入力フィールド名"));
    SoftGrid1->SetCells(0, 1, QStringLiteral("変換フィールド名"));
    for (int r = PreviewFixedRows; r < PreviewRows; ++r)
        SoftGrid1->SetCells(0, r, QStringLiteral("%1行目").arg(r - PreviewFixedRows + 1));
    for (int c = 0; c < rows.size(); ++c) {
        SoftGrid1->SetCells(c + 1, 0, rows[c].Key);
        SoftGrid1->SetCells(c + 1, 1, rows[c].Value);
    }
    const TFieldMatch::TPreview p = m_match.FillPreview(PreviewRows - PreviewFixedRows);
    for (int l = 0; l < p.Lines.size(); ++l)
        for (int c = 0; c < p.Lines[l].size(); ++c) SoftGrid1->SetCells(c + 1, l + PreviewFixedRows, p.Lines[l][c]);
    SoftGrid1->SetColWidths(0, 60);
    if (!p.Error.isEmpty()) zk::showError(p.Error);
}

bool TFrameFieldMatch::CheckField()
{
    readControls();
    TDelimitedOptions o;
    const QString error = m_match.CheckField(o);
    // The options go to the import even when the check failed; the false result is what keeps the
    // caller from reading with them.
    if (m_core) m_core->DelimitedOptions() = o;
    if (error.isEmpty()) return true;
    zk::showError(error);
    return false;
}

bool TFrameFieldMatch::ShowMatchList(bool simpleHimokuMode, bool useZeiAtkai)
{
    if (!m_core) return false;
    TMatchList list = FillMatchList(m_core->HimokuConvertList());
    // A list of one entry still counts as empty; the editor opens from two entries on.
    if (list.size() <= 1) {
        zk::showMessage(QStringLiteral("変換リストは空です。"), zk::MsgType::Confirmation);
        return false;
    }
    // The editor works on a separate list, and the converter is loaded from it only after a change
    // is reported.
    if (!MatchListEditor || !MatchListEditor(list, simpleHimokuMode, useZeiAtkai)) return false;
    LoadConverterFromMatchList(list, m_core->HimokuConvertList());
    return true;
}

void TFrameFieldMatch::BtnSaveSetteiClick()
{
    const QString path = ChooseFile ? ChooseFile(true) : QString();
    if (path.isEmpty()) return;
    if (QFileInfo::exists(path) && !zk::confirmYesNo(QStringLiteral("上書きしますか？"), zk::MsgType::Information)) return;
    if (!SaveSettei(path)) zk::showError(QStringLiteral("設定を保存できませんでした。"));
}

bool TFrameFieldMatch::SaveSettei(const QString& path)
{
    readControls();
    TFieldMatchSettings s;
    s.Rows = m_match.Rows();
    s.Choices = m_match.Choices();
    // Without an import the file still gets the mapping and the choices, while the conversion
    // list, keywords and name keep their defaults.
    if (m_core) {
        s.MatchList = FillMatchList(m_core->HimokuConvertList());
        s.ZeiKeyWords = m_core->ZeiKeyWords();
        s.AiteName = m_core->AiteName();
    }
    return SaveFieldMatchFile(path, s);
}

void TFrameFieldMatch::BtnLoadSetteiClick()
{
    const QString path = ChooseFile ? ChooseFile(false) : QString();
    if (!path.isEmpty()) LoadSettei(path);
}

bool TFrameFieldMatch::LoadSettei(const QString& path)
{
    // The file is read and checked whole before anything changes.
    const std::optional<TFieldMatchSettings> s = LoadFieldMatchFile(path);
    if (!s) {
        zk::showError(FieldMatchLoadFailed);
        return false;
    }
    // Checking radio buttons from code does not emit idClicked, so FillFieldList does not run here
    // and the rows come from the file through SetRows below.
    setControls(s->Choices);
    if (m_core) {
        // Renewed for FillPreview, which shows this text with the restored choices and rows.
        m_match.SetImportText(m_core->ReadText());
        m_core->ZeiKeyWords() = s->ZeiKeyWords;
        m_core->SetAiteName(s->AiteName);
        LoadConverterFromMatchList(s->MatchList, m_core->HimokuConvertList());
    }
    m_match.SetRows(s->Rows);
    showRows();
    FillPreview();
    return true;
}

}  // namespace zk::imexport
