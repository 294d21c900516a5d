/*
 * Builds the dialogs in which the import asks its questions, the progress window, and the plain
 * functions behind them. The import reaches its questions through TGuiImportDialogs, which runs
 * one dialog modally and hands back the answer, or none when the user cancels. Where a dialog has
 * a check, OK runs it first and the dialog stays open while it refuses. The tax settings are
 * copied out, edited and written back on OK, whereas the match list applies each edit at once. The
 * progress window raises a cancel flag that the working loop has to ask for.
 */
#include "ImportForms.h"

#include "DefineUnit.h"
#include "Prompt.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zk::imexport {

namespace {

// The id of each button is its index in items, so checkedId gives the chosen index, or -1 while
// none is chosen; no button starts checked. The caller's pointer in group is set here. With 2
// columns, item 3 lands in row 1, column 1.
QGroupBox* radioGroup(const QString& title, const QStringList& items, QButtonGroup*& group, int columns,
                      QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(box);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* rb = new QRadioButton(items[i], box);
        group->addButton(rb, i);
        grid->addWidget(rb, i / columns, i % columns);
    }
    return box;
}

// OK closes the dialog only when ok returns true; otherwise it stays open for correction. The
// callback is copied into the connection, so a temporary lambda may be passed.
QDialogButtonBox* okCancel(QDialog* d, const std::function<bool()>& ok)
{
    auto* buttons = new QDialogButtonBox(d);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, [d, ok] {
        if (ok()) d->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return buttons;
}

QString kindText(TSyuSiIdo k)
{
    switch (k) {
    case ssIri: return QStringLiteral("収入費目");
    case ssDeru: return QStringLiteral("支出費目");
    case ssKouza: return QStringLiteral("口座");
    default: return {};
    }
}

}  // namespace

// ---- category matching

TFormSelectHimoku::TFormSelectHimoku(TCodeConvert& converter, zk::ds::TClientDataSet* himokuTbl,
                                     const THimokuQuestion& q, QWidget* parent)
    : QDialog(parent), FRules(q.SimpleHimokuMode, q.AiteMode, q.Kinds), FQuestion(q)
{
    setWindowTitle(QStringLiteral("費目・口座の対応設定"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("処理方法を指定してください。"), this));
    auto* from = new QLabel(q.FromName, this);
    from->setObjectName(QStringLiteral("LbFromName"));
    lay->addWidget(from);

    RbExisting = new QRadioButton(QStringLiteral("既存の費目・口座を使用する。"), this);
    lay->addWidget(RbExisting);
    auto* existing = new QHBoxLayout;
    CmbBoxSelect = new QComboBox(this);
    existing->addWidget(CmbBoxSelect, 1);
    existing->addWidget(new QLabel(QStringLiteral("種類"), this));
    LbSyuSiIdo = new QLabel(this);
    existing->addWidget(LbSyuSiIdo);
    lay->addLayout(existing);
    RdGrpKizonKariKasi = radioGroup(QStringLiteral("口座の目的を指定してください。"),
                                    {QStringLiteral("口座へ入金"), QStringLiteral("口座から出金")}, KizonKariKasi, 2,
                                    this);
    lay->addWidget(RdGrpKizonKariKasi);

    RbNew = new QRadioButton(QStringLiteral("新規に作成する。"), this);
    lay->addWidget(RbNew);
    auto* newRow = new QHBoxLayout;
    newRow->addWidget(new QLabel(QStringLiteral("新規名称"), this));
    LbdEditNew = new QLineEdit(q.FromName, this);
    newRow->addWidget(LbdEditNew, 1);
    lay->addLayout(newRow);
    // In both lists ids 0 and 1 are income and expense and ids from 2 are accounts; updateState
    // relies on that. The mode with one category column needs the account's direction too, hence
    // its fourth choice.
    const QStringList kinds = q.SimpleHimokuMode
                                  ? QStringList{QStringLiteral("収入"), QStringLiteral("支出"),
                                                QStringLiteral("口座へ入金"), QStringLiteral("口座から出金")}
                                  : QStringList{QStringLiteral("収入"), QStringLiteral("支出"), QStringLiteral("口座")};
    RdGrpSyuSiIdo = radioGroup(QStringLiteral("費目・口座の目的を指定してください。"), kinds, SyuSiIdo,
                               q.SimpleHimokuMode ? 2 : 3, this);
    lay->addWidget(RdGrpSyuSiIdo);
    CmbSyubetu = new QComboBox(this);
    // The code travels as item data: codes without a name are left out, so the list index cannot
    // be turned back into a code.
    for (int code = 53; code <= 73; ++code)
        if (!BunruiTable[size_t(code)].Name.isEmpty()) CmbSyubetu->addItem(BunruiTable[size_t(code)].Name, code);
    CmbSyubetu->setCurrentIndex(0);
    lay->addWidget(CmbSyubetu);
    // One category column does not say on which side an existing account belongs, so the direction
    // is asked in that mode, though not for the counter account.
    RdGrpKizonKariKasi->setVisible(q.SimpleHimokuMode && !q.AiteMode);
    if (q.AiteMode) {
        RdGrpSyuSiIdo->hide();
        CmbSyubetu->hide();
    }
    lay->addWidget(okCancel(this, [this] { return TryAccept(); }));

    FRules.Build(himokuTbl, converter);
    const QStringList names = FRules.Names();
    CmbBoxSelect->addItems(names);
    // A name that already exists is offered as the existing entry; an unknown one starts as a new
    // entry with the file's name filled in.
    const int at = int(names.indexOf(q.FromName));
    if (at >= 0) {
        CmbBoxSelect->setCurrentIndex(at);
        RbExisting->setChecked(true);
    } else {
        CmbBoxSelect->setCurrentIndex(names.isEmpty() ? -1 : 0);
        RbNew->setChecked(true);
    }
    // Connected after the first values are set, so the setup causes no calls and the one call at
    // the end brings the controls in line.
    for (QObject* o : {static_cast<QObject*>(RbExisting), static_cast<QObject*>(RbNew)})
        connect(static_cast<QRadioButton*>(o), &QRadioButton::toggled, this, [this] { updateState(); });
    connect(CmbBoxSelect, &QComboBox::currentIndexChanged, this, [this] { updateState(); });
    connect(SyuSiIdo, &QButtonGroup::idClicked, this, [this] { updateState(); });
    updateState();
}

// Enables just the controls that belong to the chosen method. d is null when the shown name has no
// entry; then the kind is blank and the direction disabled.
void TFormSelectHimoku::updateState()
{
    const bool existing = RbExisting->isChecked();
    const THimokuData* d = FRules.EntryOf(CmbBoxSelect->currentText());
    LbSyuSiIdo->setText(d ? kindText(d->SyuSiIdo) : QString());
    CmbBoxSelect->setEnabled(existing);
    LbSyuSiIdo->setEnabled(existing);
    RdGrpKizonKariKasi->setEnabled(existing && FQuestion.SimpleHimokuMode && d && d->SyuSiIdo == ssKouza);
    LbdEditNew->setEnabled(!existing);
    RdGrpSyuSiIdo->setEnabled(!existing);
    CmbSyubetu->setEnabled(!existing && SyuSiIdo->checkedId() > 1);
}

// Passes on the raw state without judging it: a radio group without a choice gives -1, and a class
// list without a current entry gives code 0. FRules.Accept decides whether that will do.
THimokuChoice TFormSelectHimoku::Choice() const
{
    THimokuChoice c;
    c.method = RbExisting->isChecked() ? THimokuMethod::Existing
               : RbNew->isChecked()    ? THimokuMethod::New
                                       : THimokuMethod::None;
    c.selectedName = CmbBoxSelect->currentText();
    c.purposeIndex = KizonKariKasi->checkedId();
    c.newName = LbdEditNew->text();
    c.kindIndex = SyuSiIdo->checkedId();
    c.classCode = CmbSyubetu->currentData().toInt();
    return c;
}

// Accept returns the reason for a refusal, or an empty text when the choice will do; the answer
// itself is left in FAnswer.
bool TFormSelectHimoku::TryAccept()
{
    const QString refused = FRules.Accept(Choice(), FAnswer);
    if (refused.isEmpty()) return true;
    zk::showMessage(refused, refused.startsWith(QStringLiteral("この名称")) ? zk::MsgType::Information
                                                                            : zk::MsgType::Confirmation);
    return false;
}

// ---- tax handling

TFormZeiSelect::TFormZeiSelect(const QString& fromName, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("税扱いの設定"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(fromName, this));
    lay->addWidget(radioGroup(QStringLiteral("税扱いを指定してください。"),
                              {QStringLiteral("対象外"), QStringLiteral("税込"), QStringLiteral("税抜")},
                              RdGrpZeiAtukai, 3, this));
    lay->addWidget(okCancel(this, [this] { return TryAccept(); }));
}

// Gives 0, 1 or 2 in the order of the buttons and -1 while none is chosen. TryAccept keeps the
// dialog open at -1, so SelectZei does not return it.
int TFormZeiSelect::Choice() const { return RdGrpZeiAtukai->checkedId(); }

bool TFormZeiSelect::TryAccept()
{
    if (Choice() >= 0) return true;
    zk::showMessage(QStringLiteral("税扱いを指定してください。"), zk::MsgType::Confirmation);
    return false;
}

// ---- progress

TFormProgress::TFormProgress(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("お持ちください！！"));
    auto* lay = new QVBoxLayout(this);
    FLabel = new QLabel(this);
    lay->addWidget(FLabel);
    Bar = new QProgressBar(this);
    Bar->setRange(0, 200);
    Bar->setTextVisible(false);
    lay->addWidget(Bar);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    lay->addWidget(BtnCancel, 0, Qt::AlignCenter);
    connect(BtnCancel, &QPushButton::clicked, this, [this] {
        FCanceled = true;
        BtnCancel->setText(QStringLiteral("停止"));
        QApplication::processEvents();
    });
    resize(360, 120);
}

void TFormProgress::SetPosNo(int v)
{
    FPosNo = v;
    if (FMaxNo <= 0) return;
    // Rounds to the nearest percent: row 1 of 150 gives (100 + 75) / 150 = 1, row 1 of 300 gives
    // (100 + 150) / 300 = 0. The product is taken in 64 bits, as v * 100 would overflow an int
    // above about 21 million rows.
    const int percent = int((qint64(v) * 100 + FMaxNo / 2) / FMaxNo);
    // Leaves early while the percentage stands still, so a large file does not repaint and process
    // events for each row. A cancel click is thus noticed at the next change of percent.
    if (percent == FLastPercent) return;
    FLastPercent = percent;
    Bar->setValue(std::min(percent, 100));
    ++FMoves;
    QApplication::processEvents();
}

void TFormProgress::SetMessageTxt(const QString& text) { FLabel->setText(text); }

void TFormProgress::ResetNo()
{
    FCanceled = false;
    FPosNo = 0;
    // With -1 here the first SetPosNo of a pass counts as a change, even at 0 percent.
    FLastPercent = -1;
    FMoves = 0;
    Bar->setValue(0);
    BtnCancel->setText(QStringLiteral("キャンセル"));
}

// Called at the start of a pass, such as the checking of the rows. It clears the cancel flag and
// the position of the pass before, so one window serves several passes.
void TFormProgress::Start(const QString& message, int maxNo)
{
    ResetNo();
    SetMessageTxt(message);
    FMaxNo = maxNo;
    show();
    QApplication::processEvents();
}

void TFormProgress::closeEvent(QCloseEvent* e)
{
    // Closing the window counts as a cancel; otherwise the work would go on unseen.
    FCanceled = true;
    QDialog::closeEvent(e);
}

// ---- counter account

QStringList AiteNames(zk::ds::TClientDataSet* t, const TCodeConvert& converter)
{
    // Names from the table come first, then accounts the converter already maps to, each name
    // once. The loop moves the table's cursor and leaves it at the end.
    QStringList names;
    if (t && t->Active()) {
        for (t->First(); !t->Eof(); t->Next()) {
            if (t->FieldByName(QStringLiteral("DELETED")).AsBoolean()) continue;
            if (t->FieldByName(QStringLiteral("CODE")).AsInteger() <= 98) continue;
            if (t->FieldByName(QStringLiteral("BUNRUI")).AsInteger() <= 2) continue;
            const QString n = t->FieldByName(QStringLiteral("NAME")).AsString();
            if (!n.isEmpty() && !names.contains(n)) names << n;
        }
    }
    for (int i = 1; i <= converter.LastIndex(); ++i) {
        const TConvertPear& p = converter.PearArray()[size_t(i)];
        if (p.ToSyuSiIdo == ssKouza && !p.ToName.isEmpty() && !names.contains(p.ToName)) names << p.ToName;
    }
    return names;
}

QString AiteRefusal(const QString& text, const TCodeConvert& converter)
{
    // Returns the reason against the name, or an empty string when it can be used. A name the
    // converter already gives to something other than an account is refused; one it gives to an
    // account, or does not know, passes.
    if (text.trimmed().isEmpty()) return QStringLiteral("相手口座を指定してください。");
    for (int i = 1; i <= converter.LastIndex(); ++i) {
        const TConvertPear& p = converter.PearArray()[size_t(i)];
        if (p.ToName == text && p.ToSyuSiIdo != ssKouza) return QStringLiteral("この名前はすでに使われています。");
    }
    return {};
}

TFormSelectAite::TFormSelectAite(const TCodeConvert& converter, zk::ds::TClientDataSet* himokuTbl,
                                 const QString& aiteName, QWidget* parent)
    : QDialog(parent), FCodeConvert(converter)
{
    setWindowTitle(QStringLiteral("相手口座の設定"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("相手口座を指定してください"), this));
    CmbAite = new QComboBox(this);
    CmbAite->setEditable(true);
    CmbAite->setMaxVisibleItems(20);
    const QStringList names = AiteNames(himokuTbl, converter);
    CmbAite->addItems(names);
    // value(0) gives an empty string for an empty list, where a plain index would be out of range.
    CmbAite->setCurrentText(!aiteName.isEmpty() ? aiteName : names.value(0));
    lay->addWidget(CmbAite);
    lay->addWidget(new QLabel(QStringLiteral("ここで新しい名前を入力して"), this));
    lay->addWidget(new QLabel(QStringLiteral("新規に口座を作成することもできます。"), this));
    lay->addWidget(okCancel(this, [this] { return TryAccept(); }));
}

QString TFormSelectAite::AiteName() const { return CmbAite->currentText(); }

bool TFormSelectAite::TryAccept()
{
    const QString refused = AiteRefusal(AiteName(), FCodeConvert);
    if (refused.isEmpty()) return true;
    zk::showMessage(refused, zk::MsgType::Confirmation);
    return false;
}

// ---- consumption-tax settings

namespace {
// The combo boxes are set and read by text, so this order need not match that of ZeiCaptions,
// whose index is the stored value.
const QStringList& zeiPick()
{
    static const QStringList p{QStringLiteral("内税"), QStringLiteral("外税"), QStringLiteral("対象外")};
    return p;
}
}  // namespace

// Makes a copy for the dialog to edit. Each row keeps its converter position, because only expense
// categories are listed and the row number does not tell the position.
TZeiSettings ZeiSettingsOf(const THimokuConvert& converter, const QStringList& keyWords)
{
    TZeiSettings s;
    for (int i = 1; i <= converter.LastIndex(); ++i) {
        const TConvertPear& p = converter.PearArray()[size_t(i)];
        if (p.ToSyuSiIdo != ssDeru) continue;
        s.Rows.append({p.ToName, i, ZeiCaptions()[std::min(int(p.ToZeiAtukai), 3)]});
    }
    s.Memo = keyWords;
    // The first two entries are the places of the check boxes, an empty string meaning unchecked:
    // 消費税, empty, 送料 gives the first box on, the second off and 送料 in the memo. A shorter list
    // goes to the memo whole.
    if (s.Memo.size() >= 2) {
        s.Shohizei = s.Memo[0] == QStringLiteral("消費税");
        s.Zei = s.Memo[1] == QStringLiteral("税");
        s.Memo.remove(0, 2);
    }
    return s;
}

void ApplyZeiSettings(const TZeiSettings& s, THimokuConvert& converter, QStringList& keyWords)
{
    for (const TZeiSettingRow& r : s.Rows) {
        // A caption that is not found gives -1 and is taken as value 0.
        const int z = int(ZeiCaptions().indexOf(r.Caption));
        converter.SetZeiAtukai(r.Position, TZeiAtukai(z < 0 ? 0 : z));
    }
    keyWords.clear();
    // Both places are written even when unchecked. If they were left out, ZeiSettingsOf would take
    // the first memo words for the check boxes and drop them from the memo.
    keyWords << (s.Shohizei ? QStringLiteral("消費税") : QString()) << (s.Zei ? QStringLiteral("税") : QString());
    for (const QString& w : s.Memo)
        if (!w.trimmed().isEmpty()) keyWords << w;
}

// Shows the copy in FShown. Converter and words are written when OK calls Apply, so a cancel
// leaves them as they were.
TFormZei::TFormZei(THimokuConvert& converter, QStringList& keyWords, QWidget* parent)
    : QDialog(parent), FConverter(converter), FKeyWords(keyWords), FShown(ZeiSettingsOf(converter, keyWords))
{
    setWindowTitle(QStringLiteral("消費税設定"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("支出費目の消費税扱いを費目ごとにして指定します。"), this));
    VlLstZei = new QTableWidget(int(FShown.Rows.size()), 2, this);
    VlLstZei->setHorizontalHeaderLabels({QStringLiteral("支出費目"), QStringLiteral("税扱い")});
    VlLstZei->verticalHeader()->hide();
    VlLstZei->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < FShown.Rows.size(); ++r) {
        auto* key = new QTableWidgetItem(FShown.Rows[r].Name);
        key->setFlags(key->flags() & ~Qt::ItemIsEditable);
        VlLstZei->setItem(r, 0, key);
        auto* pick = new QComboBox(VlLstZei);
        pick->addItems(zeiPick());
        pick->setCurrentText(FShown.Rows[r].Caption);
        VlLstZei->setCellWidget(r, 1, pick);
    }
    lay->addWidget(VlLstZei, 1);
    lay->addWidget(new QLabel(QStringLiteral("品名に以下の単語が含まれる場合、"), this));
    auto* boxes = new QHBoxLayout;
    ChkShohizei = new QCheckBox(QStringLiteral("消費税"), this);
    ChkZei = new QCheckBox(QStringLiteral("税"), this);
    ChkShohizei->setChecked(FShown.Shohizei);
    ChkZei->setChecked(FShown.Zei);
    boxes->addWidget(ChkShohizei);
    boxes->addWidget(ChkZei);
    boxes->addStretch();
    lay->addLayout(boxes);
    lay->addWidget(new QLabel(QStringLiteral("その他 （改行で複数記入可）"), this));
    Memo = new QPlainTextEdit(FShown.Memo.join(u'\n'), this);
    lay->addWidget(Memo);
    lay->addWidget(new QLabel(QStringLiteral("「対象外」にします。"), this));
    lay->addWidget(okCancel(this, [this] {
        Apply();
        return true;
    }));
    resize(420, 480);
}

// Starts from FShown because the converter positions are not in the grid. Grid row r has to stay
// Rows[r], so the grid must not be sorted. An empty memo splits into one empty string, which
// ApplyZeiSettings drops.
TZeiSettings TFormZei::Settings() const
{
    TZeiSettings s = FShown;
    for (int r = 0; r < s.Rows.size(); ++r)
        if (auto* pick = qobject_cast<QComboBox*>(VlLstZei->cellWidget(r, 1))) s.Rows[r].Caption = pick->currentText();
    s.Shohizei = ChkShohizei->isChecked();
    s.Zei = ChkZei->isChecked();
    s.Memo = Memo->toPlainText().split(u'\n');
    return s;
}

void TFormZei::Apply() { ApplyZeiSettings(Settings(), FConverter, FKeyWords); }

// ---- conversion list

void SetMatchText(TMatchRow& row, TMatchColumn column, const QString& text)
{
    switch (column) {
    case TMatchColumn::FromName: row.FromName = text.left(FieldRowMaxLength); break;
    case TMatchColumn::ToName: row.ToName = text.left(FieldRowMaxLength); break;
    case TMatchColumn::SyuSiIdo: row.ToSyuSiIdo = MatchSyuSiIdoValue(text); break;
    case TMatchColumn::KariKasi: row.ToKariKasi = MatchKariKasiValue(text); break;
    case TMatchColumn::ZeiAtukai: row.ToZeiAtukai = MatchZeiValue(text, row.ToZeiAtukai); break;
    }
}

QString MatchText(const TMatchRow& row, TMatchColumn column)
{
    switch (column) {
    case TMatchColumn::FromName: return row.FromName;
    case TMatchColumn::ToName: return row.ToName;
    case TMatchColumn::SyuSiIdo: return MatchSyuSiIdoText(row.ToSyuSiIdo);
    // Depends on the kind as well as on the direction, so a change of kind can change this text;
    // EditCell refreshes the cell for that reason.
    case TMatchColumn::KariKasi: return MatchKariKasiText(row.ToSyuSiIdo, row.ToKariKasi);
    case TMatchColumn::ZeiAtukai: return MatchZeiText(row.ToZeiAtukai);
    }
    return {};
}

namespace {
// Indexed by grid column, so the order must match the header labels and the pick lists in fill.
const TMatchColumn matchColumns[] = {TMatchColumn::FromName, TMatchColumn::ToName, TMatchColumn::SyuSiIdo,
                                     TMatchColumn::KariKasi, TMatchColumn::ZeiAtukai};
}

TFormMatchList::TFormMatchList(TMatchList& list, bool simpleHimokuMode, bool useZeiAtkai, QWidget* parent)
    : QDialog(parent), FList(list), FSimpleHimokuMode(simpleHimokuMode), FUseZeiAtkai(useZeiAtkai)
{
    setWindowTitle(QStringLiteral("マッチリスト"));
    auto* lay = new QVBoxLayout(this);
    Grid = new QTableWidget(this);
    Grid->setColumnCount(5);
    Grid->setHorizontalHeaderLabels({QStringLiteral("元の名称"), QStringLiteral("変換名称"), QStringLiteral("種類"),
                                     QStringLiteral("口座の目的"), QStringLiteral("税扱い")});
    Grid->verticalHeader()->hide();
    Grid->setColumnHidden(3, !FSimpleHimokuMode);
    Grid->setColumnHidden(4, FUseZeiAtkai);
    lay->addWidget(Grid, 1);
    auto* buttons = new QHBoxLayout;
    BtnDelete = new QPushButton(QStringLiteral("削除"), this);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    buttons->addWidget(BtnDelete);
    buttons->addStretch();
    buttons->addWidget(close);
    lay->addLayout(buttons);
    connect(BtnDelete, &QPushButton::clicked, this, [this] {
        // Grid rows count from 0 and list rows from 1, since list entry 0 is not shown; currentRow
        // is -1 when there is no current cell.
        if (Grid->currentRow() >= 0) DeleteRow(Grid->currentRow() + 1);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // itemChanged also fires while fill puts in the items, which is no edit. Columns from 2 up
        // hold combo boxes that report their own changes.
        if (FFilling || item->column() > 1) return;
        EditCell(item->row() + 1, matchColumns[item->column()], item->text());
    });
    fill();
    resize(620, 420);
}

void TFormMatchList::fill()
{
    FFilling = true;
    // The replaced pick lists go away later: hide them now so none shows
    // over the rows that remain.
    for (int r = 0; r < Grid->rowCount(); ++r)
        for (int c = 2; c < 5; ++c)
            if (QWidget* old = Grid->cellWidget(r, c)) old->hide();
    // Entry i goes to grid row i - 1 and entry 0 is skipped. An empty list would give -1 rows,
    // hence the lower limit of 0.
    Grid->setRowCount(std::max(int(FList.size()) - 1, 0));
    static const QStringList kinds{QStringLiteral("収入費目"), QStringLiteral("支出費目"), QStringLiteral("口座")};
    static const QStringList purposes{QStringLiteral("口座へ入金"), QStringLiteral("口座から出金")};
    static const QStringList taxes{QStringLiteral("対象外"), QStringLiteral("内税"), QStringLiteral("外税")};
    for (int i = 1; i < int(FList.size()); ++i) {
        const TMatchRow& r = FList[size_t(i)];
        for (int c = 0; c < 2; ++c) Grid->setItem(i - 1, c, new QTableWidgetItem(MatchText(r, matchColumns[c])));
        const QStringList* picks[] = {&kinds, &purposes, &taxes};
        for (int c = 2; c < 5; ++c) {
            auto* pick = new QComboBox(Grid);
            pick->addItems(*picks[c - 2]);
            pick->setCurrentIndex(int(picks[c - 2]->indexOf(MatchText(r, matchColumns[c]))));
            // textActivated fires for a user's choice and not for setCurrentIndex, so filling
            // causes no edits. The lambda keeps i as it is now, so the grid has to be refilled
            // when entries move.
            connect(pick, &QComboBox::textActivated, this,
                    [this, i, c](const QString& text) { EditCell(i, matchColumns[c], text); });
            Grid->setCellWidget(i - 1, c, pick);
        }
    }
    FFilling = false;
}

// listRow is the index in FList; 0 and anything past the end are ignored. FChanged is raised only
// when the row differs afterwards, so picking the same value again does not count.
void TFormMatchList::EditCell(int listRow, TMatchColumn column, const QString& text)
{
    if (listRow < 1 || listRow >= int(FList.size())) return;
    TMatchRow& r = FList[size_t(listRow)];
    const TMatchRow before = r;
    SetMatchText(r, column, text);
    if (!(r == before)) FChanged = true;
    // The direction text follows from the kind, so its combo box is set again; findText gives -1
    // and empties the box when the text is not in its list.
    if (column == TMatchColumn::SyuSiIdo && !FFilling) {
        if (auto* pick = qobject_cast<QComboBox*>(Grid->cellWidget(listRow - 1, 3)))
            pick->setCurrentIndex(int(pick->findText(MatchText(r, TMatchColumn::KariKasi))));
    }
}

// Entry 0 cannot be deleted. Deleting 2 from a list of 0 to 4 moves the old 3 and 4 down to 2 and
// 3, so ArrayIndex is renumbered and the grid rebuilt with fresh indexes in its combo boxes.
void TFormMatchList::DeleteRow(int listRow)
{
    if (listRow < 1 || listRow >= int(FList.size())) return;
    FList.erase(FList.begin() + listRow);
    for (size_t i = 0; i < FList.size(); ++i) FList[i].ArrayIndex = int(i);
    FChanged = true;
    fill();
}

// ---- the converters' dialogs

std::optional<THimokuAnswer> TGuiImportDialogs::SelectHimoku(TCodeConvert& converter, const THimokuQuestion& q)
{
    TFormSelectHimoku d(converter, m_himokuTbl, q, m_parent);
    // Called before exec, because exec does not return until the dialog is closed.
    if (OnShow) OnShow(d);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.Answer();
}

std::optional<int> TGuiImportDialogs::SelectZei(const QString& fromName)
{
    TFormZeiSelect d(fromName, m_parent);
    if (OnShow) OnShow(d);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.Choice();
}

std::optional<QString> TGuiImportDialogs::SelectAite(const QString& current)
{
    // Gives the dialog a converter to read when none was set.
    static const THimokuConvert none;
    TFormSelectAite d(m_converter ? *m_converter : none, m_himokuTbl, current, m_parent);
    if (OnShow) OnShow(d);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.AiteName();
}

// True means OK was pressed and Apply has already written the converter and the words; on false
// the dialog has written neither.
bool TGuiImportDialogs::EditZei(THimokuConvert& converter, QStringList& keyWords)
{
    TFormZei d(converter, keyWords, m_parent);
    if (OnShow) OnShow(d);
    return d.exec() == QDialog::Accepted;
}

}  // namespace zk::imexport
