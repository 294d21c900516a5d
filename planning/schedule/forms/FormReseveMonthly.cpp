/*
 * Edits the twelve monthly amounts of a card record in plain edit boxes, outside the dataset until
 * the window closes. The constructor copies the field texts into the boxes, and postCard writes
 * them back and posts the card, from done or else from the destructor. The card belongs to the
 * caller and must outlive the form.
 */
#include "FormReseveMonthly.h"

#include "ClientDataSet.h"
#include "Prompt.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The labels as the card shows them (October with a half-width zero).
const char16_t* const kMonthLabels[12] = {u"１月", u"２月", u"３月", u"４月",  u"５月",    u"６月",
                                          u"７月", u"８月", u"９月", u"１0月", u"１１月", u"１２月"};
}

TFormReseveMonthly::TFormReseveMonthly(zk::ds::TClientDataSet& card, QWidget* parent)
    : TSimpleCommonForm(parent), m_card(card)
{
    setObjectName(QStringLiteral("FormReseveMonthly"));
    setWindowTitle(QStringLiteral("月額設定"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("月ごとの金額を指定してください"), this));
    auto* grid = new QGridLayout;
    for (int m = 0; m < 12; ++m) {
        auto* e = new QLineEdit(this);
        // The object name is also the field name, and postCard finds the field by it: index 9
        // gives M10GAKU.
        e->setObjectName(QStringLiteral("M%1GAKU").arg(m + 1));
        e->setAlignment(Qt::AlignRight);
        e->setText(m_card.FieldByName(e->objectName()).DisplayText());
        e->installEventFilter(this);
        Amounts[size_t(m)] = e;
        // Six rows in two label and box pairs: September, index 8, lands in row 2, columns 2 and
        // 3.
        grid->addWidget(new QLabel(QString::fromUtf16(kMonthLabels[m]), this), m % 6, (m / 6) * 2);
        grid->addWidget(e, m % 6, (m / 6) * 2 + 1);
    }
    v->addLayout(grid);
    BtnClose = new QPushButton(QStringLiteral("閉じる"), this);
    BtnClose->setAutoDefault(false);
    v->addWidget(BtnClose, 0, Qt::AlignRight);
    connect(BtnClose, &QPushButton::clicked, this, [this] {
        focusNextChild();  // the edit being typed in is taken first
        accept();
    });
    ApplyAppliFont();
}

TFormReseveMonthly::~TFormReseveMonthly() { postCard(); }

bool TFormReseveMonthly::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            // Enter moves on like Tab; returning true keeps the key from the box and the dialog.
            return true;
        }
    }
    return TSimpleCommonForm::eventFilter(o, e);
}

void TFormReseveMonthly::done(int r)
{
    // Every result stores the amounts, a reject included.
    postCard();
    TSimpleCommonForm::done(r);
}

void TFormReseveMonthly::postCard()
{
    if (m_posted || !m_card.Active() || m_card.IsEmpty()) return;
    // Set before the attempt, so the destructor does not repeat a failed post and its message.
    m_posted = true;
    try {
        if (m_card.State() != zk::ds::TDataSetState::dsEdit && m_card.State() != zk::ds::TDataSetState::dsInsert)
            m_card.Edit();
        for (QLineEdit* e : Amounts) {
            TField& f = m_card.FieldByName(e->objectName());
            // A blank box clears the field to null; unchanged text is not written back.
            if (e->text().trimmed().isEmpty()) f.Clear();
            else if (f.DisplayText() != e->text()) f.SetText(e->text());
        }
        m_card.FieldByName(QStringLiteral("MONTHLY")).SetValue(true);
        m_card.Post();
    } catch (const std::exception& e) {
        // Only an edit is cancelled; a card being inserted stays open with its input.
        if (m_card.State() == zk::ds::TDataSetState::dsEdit) m_card.Cancel();
        zk::showError(QString::fromUtf8(e.what()));
    }
}
