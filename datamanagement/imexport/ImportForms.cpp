#include "ImportForms.h"

#include "DefineUnit.h"
#include "Prompt.h"

#include <QApplication>
#include <QButtonGroup>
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
    const QStringList kinds = q.SimpleHimokuMode
                                  ? QStringList{QStringLiteral("収入"), QStringLiteral("支出"),
                                                QStringLiteral("口座へ入金"), QStringLiteral("口座から出金")}
                                  : QStringList{QStringLiteral("収入"), QStringLiteral("支出"), QStringLiteral("口座")};
    RdGrpSyuSiIdo = radioGroup(QStringLiteral("費目・口座の目的を指定してください。"), kinds, SyuSiIdo,
                               q.SimpleHimokuMode ? 2 : 3, this);
    lay->addWidget(RdGrpSyuSiIdo);
    CmbSyubetu = new QComboBox(this);
    for (int code = 53; code <= 73; ++code)
        if (!BunruiTable[size_t(code)].Name.isEmpty()) CmbSyubetu->addItem(BunruiTable[size_t(code)].Name, code);
    CmbSyubetu->setCurrentIndex(0);
    lay->addWidget(CmbSyubetu);
    RdGrpKizonKariKasi->setVisible(q.SimpleHimokuMode && !q.AiteMode);
    if (q.AiteMode) {
        RdGrpSyuSiIdo->hide();
        CmbSyubetu->hide();
    }
    lay->addWidget(okCancel(this, [this] { return TryAccept(); }));

    FRules.Build(himokuTbl, converter);
    const QStringList names = FRules.Names();
    CmbBoxSelect->addItems(names);
    const int at = int(names.indexOf(q.FromName));
    if (at >= 0) {
        CmbBoxSelect->setCurrentIndex(at);
        RbExisting->setChecked(true);
    } else {
        CmbBoxSelect->setCurrentIndex(names.isEmpty() ? -1 : 0);
        RbNew->setChecked(true);
    }
    for (QObject* o : {static_cast<QObject*>(RbExisting), static_cast<QObject*>(RbNew)})
        connect(static_cast<QRadioButton*>(o), &QRadioButton::toggled, this, [this] { updateState(); });
    connect(CmbBoxSelect, &QComboBox::currentIndexChanged, this, [this] { updateState(); });
    connect(SyuSiIdo, &QButtonGroup::idClicked, this, [this] { updateState(); });
    updateState();
}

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
    const int percent = int((qint64(v) * 100 + FMaxNo / 2) / FMaxNo);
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
    FLastPercent = -1;
    FMoves = 0;
    Bar->setValue(0);
    BtnCancel->setText(QStringLiteral("キャンセル"));
}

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
    FCanceled = true;
    QDialog::closeEvent(e);
}

// ---- the converters' dialogs

std::optional<THimokuAnswer> TGuiImportDialogs::SelectHimoku(TCodeConvert& converter, const THimokuQuestion& q)
{
    TFormSelectHimoku d(converter, m_himokuTbl, q, m_parent);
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

}  // namespace zk::imexport
