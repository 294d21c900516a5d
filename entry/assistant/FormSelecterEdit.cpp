/*
 * Builds two modal dialogs and turns what is typed or picked in them into a registered choice or a
 * category code. The opener of the editor fills its public fields and calls the Set methods first;
 * showing it fills the controls, and the button or Enter then gathers them into one TChoiceEntry
 * for RegisterChoice. After a successful registration the editor reloads the list it was opened
 * for and looks up the name there. The category dialog loads its combo when shown and only reports
 * the selection, so acting on it is left to the caller.
 */
#include "FormSelecterEdit.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DatMod.h"
#include "DatModSelecter.h"
#include "FrameFukuHinmei.h"
#include "FrameSelecterGird.h"
#include "SelecterUpkeep.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

TFormSelecterEdit* TFormSelecterEdit::s_current = nullptr;

TFormSelecterEdit::TFormSelecterEdit(TDatModSelecter& mod, QWidget* parent) : QDialog(parent), m_mod(mod)
{
    setWindowTitle(QStringLiteral("選択肢の編集"));
    setObjectName(QStringLiteral("FormSelecterEdit"));
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("選択肢の入力"), this));
    m_lbOyaName = new QLabel(this);
    m_lbOyaName->setVisible(false);
    top->addWidget(m_lbOyaName);
    auto* nameRow = new QHBoxLayout;
    m_edName = new QLineEdit(this);
    m_edName->setObjectName(QStringLiteral("EdName"));
    m_edName->setAttribute(Qt::WA_InputMethodEnabled, true);
    nameRow->addWidget(m_edName, 1);
    m_btnAppend = new QPushButton(QStringLiteral("登録"), this);
    m_btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    // With autoDefault off the buttons don't claim Enter for themselves; in the line edits that
    // key goes through eventFilter.
    m_btnAppend->setAutoDefault(false);
    m_btnCancel->setAutoDefault(false);
    nameRow->addWidget(m_btnAppend);
    nameRow->addWidget(m_btnCancel);
    top->addLayout(nameRow);
    m_group = new QGroupBox(QStringLiteral("品名情報"), this);
    auto* grid = new QGridLayout(m_group);
    m_lbGaku = new QLabel(QStringLiteral("価格"), m_group);
    m_gaku = new QLineEdit(m_group);
    m_lbQuantity = new QLabel(QStringLiteral("数量"), m_group);
    m_quantity = new QLineEdit(m_group);
    m_lbZeiRitu = new QLabel(QStringLiteral("税率"), m_group);
    m_zeiRitu = new QLineEdit(m_group);
    m_lbZeiAtukai = new QLabel(QStringLiteral("税扱"), m_group);
    m_zeiAtukai = new QComboBox(m_group);
    // The index in this combo is the value itself: FormShow sets it from ZEIATUKAI and
    // BtnAppendListClick hands it back, so the order of the names must not change.
    for (QStringView s : ZeiAtukaiName) m_zeiAtukai->addItem(s.toString());
    grid->addWidget(m_lbGaku, 0, 0);
    grid->addWidget(m_gaku, 0, 1);
    grid->addWidget(m_lbQuantity, 0, 2);
    grid->addWidget(m_quantity, 0, 3);
    grid->addWidget(m_lbZeiRitu, 1, 0);
    grid->addWidget(m_zeiRitu, 1, 1);
    grid->addWidget(m_lbZeiAtukai, 1, 2);
    grid->addWidget(m_zeiAtukai, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("※指定しない場合はブランク"), m_group), 2, 0, 1, 4);
    top->addWidget(m_group);
    connect(m_btnAppend, &QPushButton::clicked, this, &TFormSelecterEdit::BtnAppendListClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QLineEdit* e : {m_edName, m_gaku, m_quantity, m_zeiRitu}) e->installEventFilter(this);
    s_current = this;
}

TFormSelecterEdit::~TFormSelecterEdit()
{
    // If another editor was created meanwhile, the pointer belongs to that one and must stay.
    if (s_current == this) s_current = nullptr;
}

void TFormSelecterEdit::SetChildMode(int Value)
{
    m_childMode = Value;
    m_lbOyaName->setVisible(Value == 1);
}

void TFormSelecterEdit::SetOyaName(const QString& Name)
{
    m_oyaName = Name;
    // The label depends on FSelecterItem, so the opener has to set that field before calling this.
    m_lbOyaName->setText((FSelecterItem == siHinmei ? QStringLiteral("親品名:") : QStringLiteral("親店名:")) + Name);
}

void TFormSelecterEdit::SetEditMode(int Value)
{
    m_editMode = Value;
    m_edName->setReadOnly(Value == 1);
    QPalette pal = m_edName->palette();
    // The window colour shows that the name can't be typed over; any mode other than 1 puts the
    // normal base colour back.
    pal.setColor(QPalette::Base, Value == 1 ? palette().color(QPalette::Window) : palette().color(QPalette::Base));
    m_edName->setPalette(pal);
}

void TFormSelecterEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormSelecterEdit::FormShow()
{
    // Set here as well, so that showEvent doesn't fill the controls a second time after a direct
    // call.
    m_shown = true;
    m_edName->clear();
    m_quantity->clear();
    m_gaku->clear();
    m_zeiRitu->clear();
    m_zeiAtukai->setCurrentIndex(0);
    const bool item = FSelecterItem == siHinmei;
    for (QWidget* w : std::initializer_list<QWidget*>{m_group, m_lbGaku, m_gaku, m_lbQuantity, m_quantity,
                                                      m_lbZeiRitu, m_zeiRitu, m_lbZeiAtukai, m_zeiAtukai})
        w->setEnabled(item);
    m_group->setVisible(item);
    if (item) {
        m_group->setTitle(QStringLiteral("品名情報"));
        m_quantity->setEnabled(FUseQuantity);
        m_lbQuantity->setEnabled(FUseQuantity);
        // The loop above has enabled all the fields of an item; quantity and tax are narrowed
        // afterwards, tax being open only for ssDeru.
        const bool tax = FSyuSiIdo == ssDeru;
        for (QWidget* w : std::initializer_list<QWidget*>{m_zeiRitu, m_lbZeiRitu, m_zeiAtukai, m_lbZeiAtukai})
            w->setEnabled(tax);
    }
    adjustSize();
    const int limit = TDatMod::GetMaxLength(FSelecterItem);
    // Edit mode takes the current row of the list, so the list must be open and not empty;
    // otherwise the fields start as for a new entry.
    if (m_editMode == 1 && FListDataSet && FListDataSet->Active() && !FListDataSet->IsEmpty()) {
        m_edName->setText(FListDataSet->FieldByName(QStringLiteral("NAME")).AsString());
        if (item) {
            auto text = [this](const char* f) {
                const TField* fl = FListDataSet->FindField(QString::fromLatin1(f));
                // A field that is absent from the list or NULL gives a null pointer, and its
                // control keeps the cleared state from above.
                return fl && !fl->IsNull() ? fl : nullptr;
            };
            if (const TField* q = text("QUANTITY")) m_quantity->setText(QString::number(q->AsFloat(), 'g', 15));
            if (const TField* g = text("GAKU")) m_gaku->setText(g->AsCurrency().toString());
            // Limited to the combo's range: a stored 7 selects index 3, and -1 selects index 0.
            if (const TField* z = text("ZEIATUKAI")) m_zeiAtukai->setCurrentIndex(qBound(0, z->AsInteger(), 3));
            // The rate is shown without decimals and cut, not rounded: 8.0 gives "8" and 10.5
            // gives "10".
            if (const TField* r = text("ZEIRITU")) m_zeiRitu->setText(QString::number(std::trunc(r->AsFloat()), 'f', 0));
        }
        // The name is fixed in this mode, so Tab passes over it and typing starts at the price.
        m_edName->setFocusPolicy(Qt::NoFocus);
        m_gaku->setFocus();
    } else {
        m_zeiAtukai->setCurrentIndex(3);
        m_edName->setText(FDefaultName);
        m_edName->setFocusPolicy(Qt::StrongFocus);
        m_edName->setFocus();
    }
    m_edName->setMaxLength(limit);
    if (m_edName->text().size() > limit) m_edName->setText(m_edName->text().left(limit));
}

// Every way of closing here ends in reject(), even after a successful registration, so the result
// of exec() doesn't tell the opener whether something was written.
void TFormSelecterEdit::BtnAppendListClick()
{
    TChoiceEntry e;
    e.Item = FSelecterItem;
    e.HimokuCode = FHimokuCode;
    e.DataStyle = FDataStyle;
    e.ChildMode = m_childMode == 1;
    e.OyaCode = FOyaCode;
    e.Name = m_edName->text();
    e.Gaku = m_gaku->text();
    e.Quantity = m_quantity->text();
    e.ZeiRitu = m_zeiRitu->text();
    e.ZeiAtukai = m_zeiAtukai->currentIndex();
    const TRegisterResult r = RegisterChoice(m_mod.DatMod(), e);
    // With an empty name there was nothing to register and the dialog stays open; the same result
    // with a name falls through and closes it.
    if (r == TRegisterResult::Nothing && e.Name.isEmpty()) return;
    if (r == TRegisterResult::Refused || r == TRegisterResult::Failed) return;  // what was typed stays
    if (r == TRegisterResult::Registered) {
        auto findName = [&] {
            if (FListDataSet && FListDataSet->Active()) FListDataSet->Locate(QStringLiteral("NAME"), e.Name);
        };
        // The list has to be reloaded before the name is looked up, because the new row isn't in
        // the old data. A sub-item goes through SimpleRefresh, which also drops the kept lists.
        if (e.ChildMode && FDataStyle != dsPrePayedPopup) {
            if (FFukuHinmei) FFukuHinmei->SimpleRefresh();
            findName();
        } else if (m_mod.UseAsist) {
            m_mod.SetNeedAsist(true);
            if (FTargetSelecter)
                FTargetSelecter->GridSelecterSet(FSelecterItem, FHimokuCode, FSyuSiIdo, FDataStyle, true, false);
            findName();
            // The list has just been rebuilt above, so a pending refresh is called off.
            m_mod.NeedRefesh = false;
        }
    }
    reject();
}

bool TFormSelecterEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            BtnAppendListClick();
            // Consumed, so that the dialog doesn't handle the same Enter once more.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

TFormSelecterHimoku::TFormSelecterHimoku(TDatMod& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("費目・口座を選択してください。"));
    setObjectName(QStringLiteral("FormSelecterHimoku"));
    auto* top = new QVBoxLayout(this);
    m_title = new QLabel(this);
    top->addWidget(m_title);
    m_combo = new QComboBox(this);
    m_combo->setEditable(false);
    top->addWidget(m_combo);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormSelecterHimoku::~TFormSelecterHimoku() = default;

void TFormSelecterHimoku::SetMode(int Mode)
{
    m_mode = Mode;
    switch (Mode) {
    case 1: m_title->setText(QStringLiteral("削除")); break;
    case 2: m_title->setText(QStringLiteral("コピー先の費目・口座を選択してください。")); break;
    case 3: m_title->setText(QStringLiteral("移動先の費目・口座を選択してください。")); break;
    default: break;
    }
}

void TFormSelecterHimoku::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A filled combo is left alone, so showing the dialog again keeps the earlier selection.
    if (m_combo->count() == 0) FormShow();
}

void TFormSelecterHimoku::FormShow()
{
    TStringListItems items;
    m_dm.SetHimokuList(items, hlList, ssNon, QString(), kkNon, -1);
    // Removes the first entry with the code and stops at once, since removeAt shifts the later
    // indexes. Entries without a code are passed over.
    auto removeFirst = [&items](int code) {
        for (int i = 0; i < items.size(); ++i)
            if (items[i].Code && *items[i].Code == code) {
                items.removeAt(i);
                return;
            }
    };
    removeFirst(12);
    // Depends on the item kind, so SetSelecterItem has to be called before the dialog is shown.
    if (m_item == siHinmei) removeFirst(13);
    m_combo->clear();
    for (const TStringListItem& it : items) m_combo->addItem(it.Text, it.Code ? QVariant(*it.Code) : QVariant());
    // Nothing is preselected: OK pressed without a choice still accepts, and SelectedCode then
    // gives -1.
    m_combo->setCurrentIndex(-1);
}

int TFormSelecterHimoku::SelectedCode() const
{
    const QVariant v = m_combo->currentData();
    // Both no selection and an entry without a code yield an invalid QVariant, so the caller must
    // test for -1 after accept too.
    return v.isValid() ? v.toInt() : -1;
}
