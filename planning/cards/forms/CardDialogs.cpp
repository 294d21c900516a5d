/*
 * Builds two dialogs in code and turns what is typed or picked in them into plain values for the
 * caller. In the instalment dialog OK first posts the amount fields, then gathers them with Input
 * and closes only if BunatuOkError returns no message. The month dialog closes without checks, and
 * its one combo serves both months and pay kinds, with FComboIsPayKind recording which of them it
 * holds. Text that cannot be read comes out as a null date, 0 or -1, so callers have to treat
 * these as "none chosen".
 */
#include "CardDialogs.h"

#include "EditMod.h"
#include "MiscUtils.h"
#include "ProjectUtil.h"
#include "Prompt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using zk::Currency;

// Checks the amounts, then the start month, then the bonus slots, and stops at the first failure.
// The plan's amount has to be above zero; a bonus amount of zero is allowed and marks the slot as
// unused.
QString BunatuOkError(const TBunatuInput& in)
{
    // A negative fixed or bonus amount would make the plan's rest grow.
    if (in.Amount <= Currency() || in.FixedAmount < Currency() ||
        std::any_of(in.BonusAmounts.begin(), in.BonusAmounts.end(), [](Currency c) { return c < Currency(); }))
        return QStringLiteral("返済額が0以下です。");
    if (!in.StartMonth.isValid()) return QStringLiteral("開始月を指定して下さい。");
    static const char16_t* const noMonth[] = {u"ボーナス時（１）の月を指定して下さい。", u"ボーナス時（２）の月を指定して下さい。",
                                              u"ボーナス時（３）の月を指定して下さい。"};
    for (size_t i = 0; i < 3; ++i) {
        // The month of an unused slot is ignored, also in the comparison below. With June/100,
        // June/0 and June/50 the second slot is passed over and the third is reported as a
        // duplicate of the first. A missing month is reported before a duplicate, so two used
        // slots without a month do not count as equal.
        if (in.BonusAmounts[i] == Currency()) continue;
        if (in.BonusMonths[i] == 0) return QString::fromUtf16(noMonth[i]);
        for (size_t j = 0; j < i; ++j)
            if (in.BonusAmounts[j] != Currency() && in.BonusMonths[j] == in.BonusMonths[i])
                return QStringLiteral("ボーナス月が重複しています。");
    }
    return {};
}

namespace {

Currency editValue(const TMyCalcEdit* e)
{
    // An empty field counts as zero, so callers cannot tell it from a typed 0.
    return e->Value().value_or(Currency());
}

}  // namespace

TFormBunatuSettei::TFormBunatuSettei(QWidget* parent) : TSimpleCommonForm(parent)
{
    setWindowTitle(QStringLiteral("分割払い設定"));
    auto* form = new QFormLayout;
    EdHensaiGaku = new TMyCalcEdit(this);
    form->addRow(QStringLiteral("返済金額"), EdHensaiGaku);
    CmbStartGetudo = new TCmbNenGetu(this);
    CmbStartGetudo->setEditable(true);
    form->addRow(QStringLiteral("返済開始月"), CmbStartGetudo);

    auto* type = new QGroupBox(QStringLiteral("分割方法"), this);
    auto* typeRow = new QHBoxLayout(type);
    RgBunkatuType = new QButtonGroup(this);
    const QString captions[] = {QStringLiteral("回数指定"), QStringLiteral("定額返済"), QStringLiteral("ボーナスのみ")};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(captions[i], type);
        // The button ids are the loop index and are compared with and cast to TBunkatuType, so the
        // captions have to stay in the order of that enum.
        RgBunkatuType->addButton(r, i);
        typeRow->addWidget(r);
    }
    RgBunkatuType->button(0)->setChecked(true);
    form->addRow(type);
    EdKaisu = new QSpinBox(this);
    EdKaisu->setRange(1, 120);
    EdKaisu->setValue(1);
    form->addRow(QStringLiteral("分割回数"), EdKaisu);
    EdTeiGaku = new TMyCalcEdit(this);
    form->addRow(QStringLiteral("月極返済額"), EdTeiGaku);
    ChkBoxBouns = new QCheckBox(QStringLiteral("ボーナス併用"), this);
    form->addRow(ChkBoxBouns);

    GrbBouns = new QGroupBox(QStringLiteral("ボーナス月返済額"), this);
    auto* grid = new QGridLayout(GrbBouns);
    for (int i = 0; i < 3; ++i) {
        CmbBonusMonth[size_t(i)] = new QComboBox(GrbBouns);
        CmbBonusMonth[size_t(i)]->setEditable(true);
        // The blank first entry lets a month be taken back; BonusMonth reads it as 0.
        CmbBonusMonth[size_t(i)]->addItem(QString());
        for (int m = 1; m <= 12; ++m) CmbBonusMonth[size_t(i)]->addItem(QString::number(m));
        EdBonusGaku[size_t(i)] = new TMyCalcEdit(GrbBouns);
        grid->addWidget(CmbBonusMonth[size_t(i)], i, 0);
        grid->addWidget(new QLabel(QStringLiteral("月"), GrbBouns), i, 1);
        grid->addWidget(EdBonusGaku[size_t(i)], i, 2);
    }
    form->addRow(GrbBouns);

    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &TFormBunatuSettei::OkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // idClicked comes from clicks, not from setChecked, so code that selects a method itself does
    // not update the fields. The toggled signal of the check box comes in both cases.
    connect(RgBunkatuType, &QButtonGroup::idClicked, this, [this](int) { updateEnabled(); });
    connect(ChkBoxBouns, &QCheckBox::toggled, this, [this](bool) { updateEnabled(); });
    // The first method was checked before the signals were connected, so the starting state has to
    // be set here.
    updateEnabled();
}

// The method decides which fields are open. With bonus only, the check box is disabled but the
// bonus group is open even if the box is not checked; with the other two methods the group follows
// the box.
void TFormBunatuSettei::updateEnabled()
{
    const int method = RgBunkatuType->checkedId();
    EdKaisu->setEnabled(method == btKaisu);
    EdTeiGaku->setEnabled(method == btTeigaku);
    ChkBoxBouns->setEnabled(method != btBunsOnly);
    // Disabled fields keep their values: the checks still look at them.
    GrbBouns->setEnabled(method == btBunsOnly || ChkBoxBouns->isChecked());
}

QDate TFormBunatuSettei::StartGetudo() const
{
    // The combo can be typed into, so the text is parsed instead of the selected entry. Unreadable
    // text gives a null date, and OK then reports it like a missing month.
    const QString text = CmbStartGetudo->currentText().trimmed();
    if (text.isEmpty()) return {};
    try {
        return NenGetuStrToDate(text);
    } catch (const zk::Exception&) {
        return {};
    }
}

void TFormBunatuSettei::SetStartGetudoTag(const QDate& month)
{
    // Showing the dialog again for the same month keeps the start month the user chose. The count
    // lets a first call with a null month through, which would otherwise equal the initial FTag
    // and leave the list empty.
    if (FTag == month && CmbStartGetudo->count() > 0) return;
    FTag = month;
    CmbStartGetudo->SetStartMonth(month);
    CmbStartGetudo->FillMonths();
    // The first instalment is offered for the month after the one shown.
    if (month.isValid()) {
        // March 2024 offers April 2024, and December 2024 offers January 2025.
        const QDate next = QDate(month.year(), month.month(), 1).addMonths(1);
        CmbStartGetudo->setCurrentText(TCmbNenGetu::NenGetuText(next));
    }
}

Currency TFormBunatuSettei::HensaiGaku() const { return editValue(EdHensaiGaku); }
void TFormBunatuSettei::SetHensaiGaku(Currency value) { EdHensaiGaku->SetValue(value); }
Currency TFormBunatuSettei::TeiGaku() const { return editValue(EdTeiGaku); }
Currency TFormBunatuSettei::BonusGaku(int index) const { return editValue(EdBonusGaku.at(size_t(index))); }

// Blank and non-numeric text both give 0, "no month". An index outside 0..2 throws from at().
quint16 TFormBunatuSettei::BonusMonth(int index) const
{
    quint16 v = 0;
    if (!TryStrToWord(CmbBonusMonth.at(size_t(index))->currentText().trimmed(), v)) return 0;
    return v;
}

int TFormBunatuSettei::BunkatuKaisu() const { return EdKaisu->value(); }
// checkedId is -1 when no button is checked; that counts as the first method.
TBunkatuType TFormBunatuSettei::BunkatuType() const { return TBunkatuType(std::max(0, RgBunkatuType->checkedId())); }
bool TFormBunatuSettei::BounsHeiyou() const { return ChkBoxBouns->isChecked(); }

TBunatuInput TFormBunatuSettei::Input() const
{
    TBunatuInput in;
    in.Amount = HensaiGaku();
    in.StartMonth = StartGetudo();
    in.FixedAmount = TeiGaku();
    for (int i = 0; i < 3; ++i) {
        in.BonusMonths[size_t(i)] = BonusMonth(i);
        in.BonusAmounts[size_t(i)] = BonusGaku(i);
    }
    return in;
}

void TFormBunatuSettei::OkClick()
{
    // Disabled fields are posted too, since Input reads them all. The first text that cannot be
    // posted is reported and the dialog stays open.
    for (TMyCalcEdit* e : {EdHensaiGaku, EdTeiGaku, EdBonusGaku[0], EdBonusGaku[1], EdBonusGaku[2]}) {
        QString error;
        if (!e->PostText(&error)) {
            zk::showError(error);
            return;
        }
    }
    const QString error = BunatuOkError(Input());
    if (!error.isEmpty()) {
        zk::showError(error);
        return;
    }
    accept();
}

// ---------------------------------------------------------------- the month dialog

TFormGetudo::TFormGetudo(QWidget* parent) : TSimpleCommonForm(parent)
{
    setWindowTitle(QStringLiteral("月度選択"));
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("選択中のデータについて一括修正します。"), this));
    LbMessage = new QLabel(QStringLiteral("月度を指定して下さい。"), this);
    top->addWidget(LbMessage);
    CmbNenGetudo = new TCmbNenGetu(this);
    CmbNenGetudo->setEditable(true);
    // The member is declared as a plain QComboBox. The cast, here and in SetPayKindMode, holds
    // only because the object made above is a TCmbNenGetu.
    static_cast<TCmbNenGetu*>(CmbNenGetudo)->FillMonths();
    top->addWidget(CmbNenGetudo);
    ChbTaisyouOnly = new QCheckBox(QStringLiteral("処理対象だけ変更"), this);
    ChbTaisyouOnly->setChecked(true);
    ChbWithSeikyu = new QCheckBox(QStringLiteral("請求書も変更"), this);
    // Disabled by hand, because the signal that ties it to ChbTaisyouOnly is connected only
    // further down, after that box was checked.
    ChbWithSeikyu->setEnabled(false);
    top->addWidget(ChbTaisyouOnly);
    top->addWidget(ChbWithSeikyu);
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    top->addLayout(buttons);
    connect(ChbTaisyouOnly, &QCheckBox::toggled, this, [this](bool on) { ChbWithSeikyu->setEnabled(!on); });
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Refills the combo only when its contents really change, so a repeated call with the same mode
// keeps the choice. After a change nothing is selected, and a kind cannot be typed, only picked.
void TFormGetudo::SetPayKindMode(bool on)
{
    FPayKindMode = on;
    if (on) {
        LbMessage->setText(QStringLiteral("返済区分を指定してください。"));
        if (!FComboIsPayKind) {
            CmbNenGetudo->clear();
            CmbNenGetudo->setEditable(false);
            TEditMod::SetComboItem(CmbNenGetudo, {pkNon, pkSeikyu, pkNextMonth, pkBunkatu, pkBouns, pkManual});
            CmbNenGetudo->setCurrentIndex(-1);
            FComboIsPayKind = true;
        }
    } else {
        LbMessage->setText(QStringLiteral("月度を指定して下さい。"));
        if (FComboIsPayKind) {
            CmbNenGetudo->clear();
            CmbNenGetudo->setEditable(true);
            static_cast<TCmbNenGetu*>(CmbNenGetudo)->FillMonths();
            CmbNenGetudo->setCurrentIndex(-1);
            FComboIsPayKind = false;
        }
    }
}

QDate TFormGetudo::Getudo() const
{
    // In pay-kind mode the text is the name of a kind and must not be parsed as a month.
    if (FComboIsPayKind) return {};
    const QString text = CmbNenGetudo->currentText().trimmed();
    if (text.isEmpty()) return {};
    try {
        const QDate d = NenGetuStrToDate(text);
        return QDate(d.year(), d.month(), 1);
    } catch (const zk::Exception&) {
        return {};
    }
}

int TFormGetudo::PayKind() const
{
    if (!FComboIsPayKind || CmbNenGetudo->currentIndex() < 0) return -1;
    const QVariant v = CmbNenGetudo->currentData();
    // An entry without data has to give -1, because toInt would turn it into 0, which is a kind of
    // its own.
    return v.isValid() ? v.toInt() : -1;
}

bool TFormGetudo::TaisyouOnly() const { return ChbTaisyouOnly->isChecked(); }
// Disabling the box does not clear it, so this can be true while TaisyouOnly is true as well;
// CreditBatchSkips ignores it then.
bool TFormGetudo::WithSeikyu() const { return ChbWithSeikyu->isChecked(); }
