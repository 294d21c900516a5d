/*
 * Lets the user pick the closing month and which calendar year names a fiscal year. The
 * constructor reads the current setting into a combo box and two radio buttons, Setting turns them
 * back into a value, and Ok writes that value. The combo box position stands for the month, so the
 * items must stay in calendar order, and the conversion by one is made both when filling and when
 * reading.
 */
#include "FormSimeTukiSet.h"

#include "BarHelpRoutines.h"
#include "FormRoutines.h"
#include "OkCancelButtons.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// "１月締め" … "１２月締め", in full-width digits.
QString monthCaption(int month)
{
    // Each ASCII digit moves to the full-width block that starts at U+FF10. For 12, '1' becomes
    // U+FF11 and '2' becomes U+FF12.
    QString digits = QString::number(month);
    for (QChar& c : digits) c = QChar(0xFF10 + (c.unicode() - u'0'));
    return digits + QStringLiteral("月締め");
}

}  // namespace

TFormSimeTukiSet::TFormSimeTukiSet(TDatMod& dm, QWidget* parent) : TSimpleCommonForm(parent), FDatMod(dm)
{
    setObjectName(QStringLiteral("FormSimeTukiSet"));
    setWindowTitle(QStringLiteral("締め月の設定"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    SetControlHelpContext(this, 10042);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 12, 14, 10);
    root->addWidget(new QLabel(QStringLiteral("一年間の集計期間を変更します。"), this));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral(" 年度の締め月を指定してください。 "), this));
    FSimeTuki = new QComboBox(this);
    FSimeTuki->setObjectName(QStringLiteral("CbSimeTuki"));
    // Month m lands at index m - 1: month 3 is index 2, month 12 is index 11.
    for (int m = 1; m <= 12; ++m) FSimeTuki->addItem(monthCaption(m));
    row->addWidget(FSimeTuki);
    row->addStretch(1);
    root->addLayout(row);

    FNendoGroup = new QGroupBox(QStringLiteral("年度の表示方法"), this);
    FNendoGroup->setObjectName(QStringLiteral("GbNendo"));
    auto* gl = new QVBoxLayout(FNendoGroup);
    FStartYear = new QRadioButton(QStringLiteral("年初の年を使う。"), FNendoGroup);
    FStartYear->setObjectName(QStringLiteral("RbStartYear"));
    FEndYear = new QRadioButton(QStringLiteral("年度末の年を使う。"), FNendoGroup);
    FEndYear->setObjectName(QStringLiteral("RbEndYear"));
    gl->addWidget(FStartYear);
    gl->addWidget(FEndYear);
    root->addWidget(FNendoGroup);

    const TOkCancelButtons buttons = MakeOkCancelButtons(this, [this] { Ok(); }, [this] { reject(); });
    FBtnOk = buttons.Ok;
    FBtnCancel = buttons.Cancel;
    root->addSpacing(6);
    root->addLayout(buttons.Row);

    const TSimeTukiSetting s = ReadSimeTukiSetting(FDatMod);
    // The inverse of Setting: a closing month of 3 selects index 2.
    FSimeTuki->setCurrentIndex(s.SimeTuki - 1);
    (s.NendoShift == 0 ? FEndYear : FStartYear)->setChecked(true);
    // The signal is connected only on the next line, so the group's first state has to be set by
    // hand.
    simeTukiChanged();
    connect(FSimeTuki, &QComboBox::currentIndexChanged, this, &TFormSimeTukiSet::simeTukiChanged);
    ApplyAppliFont();
    adjustSize();
}

void TFormSimeTukiSet::simeTukiChanged()
{
    // Index 11 is December. The fiscal year then equals the calendar year, its first and last
    // month share one year, and there is nothing to choose.
    FNendoGroup->setEnabled(FSimeTuki->currentIndex() != 11);
}

TSimeTukiSetting TFormSimeTukiSet::Setting() const
{
    TSimeTukiSetting s;
    s.SimeTuki = FSimeTuki->currentIndex() + 1;
    // The radio choice is passed on even while the group is disabled; NendoShiftFor gets the month
    // as well and decides with both.
    s.NendoShift = NendoShiftFor(s.SimeTuki, FStartYear->isChecked());
    return s;
}

void TFormSimeTukiSet::Ok()
{
    try {
        WriteSimeTukiSetting(FDatMod, Setting());
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
        // The dialog stays open with its choice, since accept is not reached.
        return;
    }
    accept();
}
