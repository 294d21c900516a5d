/*
 * Lets the user pick an accounting year and month for a voucher and gives back the first day of
 * the matching calendar month. SetDenpyoInfo fills the two combos from the voucher's calendar
 * month, so it has to run before the dialog is shown. While the user types, eventFilter drops
 * characters that are not allowed. FrBtnExecuteClick then parses both texts, converts them back to
 * a calendar month and accepts the dialog only when that month is a real date.
 */
#include "FormGetudoChange.h"

#include "CommonState.h"
#include "DateEngine.h"
#include "Prompt.h"

#include <QComboBox>
#include <algorithm>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFormGetudoChange* FormGetudoChange = nullptr;

namespace {
const QString kNotInteger = QStringLiteral("「%1」は正しい整数ではありません。");
const QString kNoDate = QStringLiteral("「%1」年度の日付は作れません。");
}  // namespace

TFormGetudoChange::TFormGetudoChange(QWidget* parent) : TSimpleCommonForm(parent)
{
    FormGetudoChange = this;
    setWindowTitle(QStringLiteral("月度変更"));
    setFixedSize(292, 160);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    auto* label1 = new QLabel(QStringLiteral("表示中の明細表の月度情報を変更します。"), this);
    FLbCredit = new QLabel(QStringLiteral("月度を変更しても振込日は変更されません。"), this);
    QFont red(QStringLiteral("Tahoma"));
    red.setPixelSize(12);
    FLbCredit->setFont(red);
    FLbCredit->setStyleSheet(QStringLiteral("color: red;"));
    FLbCredit->setVisible(false);
    FLbReceiptNo = new QLabel(QStringLiteral("伝票番号："), this);

    QFont comboFont(QStringLiteral("ＭＳ Ｐゴシック"));
    comboFont.setPixelSize(13);
    FCmbBoxYear = new QComboBox(this);
    FCmbBoxYear->setEditable(true);
    FCmbBoxYear->setMaxVisibleItems(10);
    FCmbBoxYear->setFont(comboFont);
    FCmbBoxYear->setEditText(QStringLiteral("2003"));
    FCmbBoxMonth = new QComboBox(this);
    FCmbBoxMonth->setEditable(true);
    FCmbBoxMonth->setMaxVisibleItems(12);
    FCmbBoxMonth->setFont(comboFont);
    for (int m = 1; m <= 12; ++m) FCmbBoxMonth->addItem(QString::number(m), m);
    FCmbBoxMonth->setEditText(QStringLiteral("12"));
    for (QComboBox* c : {FCmbBoxYear, FCmbBoxMonth}) {
        c->setInputMethodHints(Qt::ImhDigitsOnly);
        // Text composed by an input method does not arrive as key presses, so the event filter
        // would not see it; turning it off keeps typing on the filtered path.
        c->setAttribute(Qt::WA_InputMethodEnabled, false);
        c->installEventFilter(this);
        // An editable combo holds a line edit of its own, and a key press can be delivered to
        // either widget, so both are filtered.
        c->lineEdit()->installEventFilter(this);
    }

    FFrBtnExecute = new QPushButton(QStringLiteral("実行"), this);
    FFrBtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    connect(FFrBtnExecute, &QPushButton::clicked, this, &TFormGetudoChange::FrBtnExecuteClick);
    connect(FFrBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0, 1, 4);
    grid->addWidget(FLbCredit, 1, 0, 1, 4);
    grid->addWidget(FLbReceiptNo, 2, 0, 1, 4);
    grid->addWidget(FCmbBoxYear, 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("年度"), this), 3, 1);
    grid->addWidget(FCmbBoxMonth, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("月分に変更する"), this), 3, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FFrBtnExecute);
    buttons->addWidget(FFrBtnCancel);
    grid->addLayout(buttons, 4, 0, 1, 4);
}

TFormGetudoChange::~TFormGetudoChange()
{
    // A second dialog overwrites the pointer when it is built. Destroying the older one afterwards
    // must leave the newer one's pointer in place.
    if (FormGetudoChange == this) FormGetudoChange = nullptr;
}

void TFormGetudoChange::SetDenpyoInfo(int inReceiptNo, int inNendo, int inGetudo, bool inShowAlart)
{
    const int simeTuki = GetMainSimeTuki();
    // A voucher without a month (year 0) falls back to 2003 and month 1.
    TNendoGetudo ng;
    if (inNendo > 0 && inGetudo >= 1 && inGetudo <= 12)
        ng = YearToNendoGetudo(inNendo, inGetudo, simeTuki, 0, GetMainNendoShift());
    // Clamped before narrowing, because a quint16 would wrap: 65536 would turn into 0.
    FNendo = quint16(std::clamp(ng.Nendo, 0, 65535));
    FGetudo = quint16(std::clamp(ng.Getudo, 0, 65535));
    FReceiptNo = inReceiptNo;
    if (FNendo == 0) FNendo = 2003;
    if (FGetudo == 0 || FGetudo > 12) FGetudo = 1;

    FCmbBoxYear->clear();
    // Ten years around the voucher's own: 2024 offers 2019 to 2028, so the findData call below
    // meets its year.
    for (int y = FNendo - 5; y <= FNendo + 4; ++y) FCmbBoxYear->addItem(QString::number(y), y);
    FCmbBoxMonth->clear();
    // The months follow the accounting year, which starts after the closing month: with simeTuki 3
    // the list runs 4 to 12 and then 1 to 3, with 12 it runs 1 to 12.
    int m = simeTuki >= 12 ? 1 : simeTuki + 1;
    for (int i = 0; i < 12; ++i) {
        FCmbBoxMonth->addItem(QString::number(m), m);
        m = m == 12 ? 1 : m + 1;
    }
    FCmbBoxYear->setCurrentIndex(FCmbBoxYear->findData(int(FNendo)));
    FCmbBoxMonth->setCurrentIndex(FCmbBoxMonth->findData(int(FGetudo)));

    FLbCredit->setVisible(inShowAlart);
    FLbReceiptNo->setText(QStringLiteral("伝票番号： ") + QString::number(inReceiptNo));
}

void TFormGetudoChange::FrBtnExecuteClick()
{
    const QString yearText = FCmbBoxYear->currentText();
    const QString monthText = FCmbBoxMonth->currentText();
    bool ok = false;
    const int year = yearText.trimmed().toInt(&ok);
    // The combos are editable, so the text need not be one of the list's items. The message quotes
    // it as typed, before trimming.
    if (!ok) {
        zk::showError(kNotInteger.arg(yearText));
        return;
    }
    const int month = monthText.trimmed().toInt(&ok);
    if (!ok) {
        zk::showError(kNotInteger.arg(monthText));
        return;
    }
    if (month < 1 || month > 12) return;
    // A year that makes no calendar date never leaves the dialog.
    const TYearMonth ym = NendoGetudoToYear(year, month, GetMainSimeTuki(), 0, GetMainNendoShift());
    const QDate first(ym.Year, ym.Month, 1);
    if (year <= 0 || ym.Year < 1 || ym.Year > 9999 || !first.isValid()) {
        zk::showError(kNoDate.arg(yearText));
        return;
    }
    // The results are stored only after the checks have passed, so a refused input leaves
    // FNewGetudo as it was and the dialog open.
    FNendo = quint16(year);
    FGetudo = quint16(month);
    FNewGetudo = first;
    accept();
}

bool TFormGetudoChange::KeyCharAllowed(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || u == 8 || (u >= 25 && u <= 29);
}

bool TFormGetudoChange::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const QString text = k->text();
        // Keys without a character (arrows, Home, Delete) pass as they are.
        if (!text.isEmpty() && k->key() != Qt::Key_Backspace && k->key() != Qt::Key_Return &&
            k->key() != Qt::Key_Enter && k->key() != Qt::Key_Escape && k->key() != Qt::Key_Tab) {
            // One character that is not allowed drops the whole key press; returning true keeps it
            // from the combo.
            for (QChar c : text)
                if (!KeyCharAllowed(c)) return true;
        }
    }
    return TSimpleCommonForm::eventFilter(watched, event);
}
