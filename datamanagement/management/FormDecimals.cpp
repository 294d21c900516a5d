/*
 * Lets the user choose 0 or 2 decimals for the open book. The constructor ticks the button that
 * matches the stored value, and Ok carries the choice through three places in order: the book, the
 * program's FormatSettings and the amount editors.
 */
#include "FormDecimals.h"

#include "DBIniFile.h"
#include "DatMod.h"
#include "EditMod.h"
#include "FormatSettings.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("State");
const QString kIdent = QStringLiteral("CurrencyDecimals");
}  // namespace

// Folds any stored number into the two choices offered: 0 stays 0, while 1, 2 or 3 all give 2.
int StoredDecimalsChoice(int stored) { return stored != 0 ? 2 : 0; }

TFormDecimals::TFormDecimals(TDatMod& dm, QWidget* parent) : TSimpleCommonForm(parent), FDatMod(dm)
{
    setWindowTitle(QStringLiteral("小数点以下の表示"));
    setObjectName(QStringLiteral("FormDecimals"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("小数点以下の桁数"), this);
    group->setObjectName(QStringLiteral("RdGrpDecimals"));
    auto* gl = new QVBoxLayout(group);
    FRbZero = new QRadioButton(QStringLiteral("0桁"), group);
    FRbTwo = new QRadioButton(QStringLiteral("2桁：　ドルなどの外貨"), group);
    gl->addWidget(FRbZero);
    gl->addWidget(FRbTwo);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // Ok() runs before accept(), so the new decimals are in force when the dialog ends.
    connect(ok, &QPushButton::clicked, this, [this] {
        Ok();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // A book without a stored value shows the program's current decimals.
    const int stored = FDatMod.ReadBookInteger(kSection, kIdent, FormatSettings().CurrencyDecimals);
    (StoredDecimalsChoice(stored) == 2 ? FRbTwo : FRbZero)->setChecked(true);
    ApplyAppliFont();
}

void TFormDecimals::Ok()
{
    TDBIniFile& ini = FDatMod.DBIniFile();
    ini.SetData(kSection, kIdent, qint32(FRbTwo->isChecked() ? 2 : 0));
    if (ini.Modified()) ini.SaveExecute();
    // Reads the value back from the book instead of the button, so the program follows what the
    // book holds.
    FormatSettings().CurrencyDecimals = StoredDecimalsChoice(FDatMod.ReadBookInteger(kSection, kIdent, 0));
    if (TEditMod* editMod = TEditMod::Instance()) editMod->SetFormat(FormatSettings().CurrencyDecimals);
}
