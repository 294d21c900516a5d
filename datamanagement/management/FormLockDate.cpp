/*
 * Builds the lock date dialog from the program's current lock date and, on OK, turns the check box
 * and the date field into one lock date for the open book. ShowLockDateDialog runs it modally. The
 * OK click goes through Ok(), and the dialog closes only when that returns true, so a failed write
 * leaves the user's entries on screen for another try.
 */
#include "FormLockDate.h"

#include "CommonState.h"
#include "Exceptions.h"
#include "LockDate.h"
#include "Prompt.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormLockDate::TFormLockDate(TDatMod& dm, QWidget* parent) : TSimpleCommonForm(parent), FDatMod(dm)
{
    setWindowTitle(QStringLiteral("データロック設定"));
    setObjectName(QStringLiteral("FormLockDate"));
    auto* layout = new QVBoxLayout(this);
    FCBLockDate = new QCheckBox(QStringLiteral("指定日付を含む過去のデータをロックする"), this);
    FCBLockDate->setObjectName(QStringLiteral("CBLockDate"));
    layout->addWidget(FCBLockDate);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("指定日付"), this));
    FDTPLockDate = new QDateTimeEdit(this);
    FDTPLockDate->setObjectName(QStringLiteral("DTPLockDate"));
    FDTPLockDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    FDTPLockDate->setCalendarPopup(true);
    row->addWidget(FDTPLockDate);
    row->addStretch();
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("BtnOk"));
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    layout->addWidget(buttons);

    // An invalid date stands for "no lock": the box is then unchecked and today is offered as a
    // starting value. With a lock of 2024/03/31 the box is checked and the field shows that day at
    // 0:00.
    const QDate lock = CommonState().MainLockDate();
    FCBLockDate->setChecked(lock.isValid());
    FDTPLockDate->setDateTime(QDateTime(lock.isValid() ? lock : QDate::currentDate(), QTime(0, 0)));
    // toggled reports later changes only, so the first enabled state is set by hand before
    // connecting.
    FDTPLockDate->setEnabled(FCBLockDate->isChecked());
    connect(FCBLockDate, &QCheckBox::toggled, FDTPLockDate, &QWidget::setEnabled);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Ok()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ApplyAppliFont();
}

bool TFormLockDate::Ok()
{
    // Both kinds of exception end here as a message and a false result; none may escape into the
    // click handler.
    try {
        ApplyLockDate(FDatMod, LockDateOf(FCBLockDate->isChecked(), FDTPLockDate->dateTime()));
        return true;
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    } catch (const std::exception& e) {
        zk::showError(QString::fromUtf8(e.what()));
    }
    return false;
}

void ShowLockDateDialog(TDatMod& dm, QWidget* parent)
{
    TFormLockDate form(dm, parent);
    form.exec();
}
