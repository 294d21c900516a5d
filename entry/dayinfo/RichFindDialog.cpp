/*
 * Builds one dialog in two shapes, find or replace, chosen by the constructor's flag. It does no
 * searching itself: a button click calls a callback set by the owner, which can read the texts and
 * options back through the getters. Widgets belonging to one shape are not created in the other,
 * so the methods test their pointers before use. Each change of the search text passes through
 * enableButtons, which keeps the action buttons in step with it.
 */
#include "RichFindDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zk::dayinfo {

TRichFindDialog::TRichFindDialog(bool replace, QWidget* parent) : QDialog(parent), m_replace(replace)
{
    setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
    setWindowTitle(replace ? QStringLiteral("置換") : QStringLiteral("検索"));
    // Modeless, so the user can go on working in the editor while the dialog is open.
    setModal(false);
    auto* grid = new QGridLayout;
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("FindText"));
    auto* findLabel = new QLabel(QStringLiteral("検索する文字列(&N):"), this);
    // The buddy makes the label's Alt+N shortcut move the focus to the field.
    findLabel->setBuddy(m_find);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_find, 0, 1);
    if (replace) {
        m_with = new QLineEdit(this);
        m_with->setObjectName(QStringLiteral("ReplaceText"));
        auto* withLabel = new QLabel(QStringLiteral("置換後の文字列(&P):"), this);
        withLabel->setBuddy(m_with);
        grid->addWidget(withLabel, 1, 0);
        grid->addWidget(m_with, 1, 1);
    }
    m_wholeWord = new QCheckBox(QStringLiteral("単語単位で探す(&W)"), this);
    m_wholeWord->setObjectName(QStringLiteral("WholeWord"));
    m_matchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"), this);
    m_matchCase->setObjectName(QStringLiteral("MatchCase"));
    auto* options = new QVBoxLayout;
    options->addWidget(m_wholeWord);
    options->addWidget(m_matchCase);
    auto* lower = new QHBoxLayout;
    lower->addLayout(options);
    // The replace shape offers no direction, and Options then reports a downward search.
    if (!replace) {
        auto* direction = new QGroupBox(QStringLiteral("検索する方向"), this);
        auto* dl = new QHBoxLayout(direction);
        m_up = new QRadioButton(QStringLiteral("上へ(&U)"), direction);
        m_up->setObjectName(QStringLiteral("Up"));
        m_down = new QRadioButton(QStringLiteral("下へ(&D)"), direction);
        m_down->setObjectName(QStringLiteral("Down"));
        // The two radio buttons share a parent, so Qt keeps them exclusive; one is checked here so
        // that a direction is chosen from the start.
        m_down->setChecked(true);
        dl->addWidget(m_up);
        dl->addWidget(m_down);
        lower->addWidget(direction);
    }
    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    left->addLayout(lower);
    left->addStretch();

    auto* buttons = new QVBoxLayout;
    m_findNext = new QPushButton(QStringLiteral("次を検索(&F)"), this);
    m_findNext->setObjectName(QStringLiteral("FindNext"));
    m_findNext->setDefault(true);
    buttons->addWidget(m_findNext);
    // The callback is looked up at the click, so the owner may set it after construction; while it
    // is unset the click does nothing.
    connect(m_findNext, &QPushButton::clicked, this, [this] {
        if (OnFind) OnFind();
    });
    if (replace) {
        m_replaceOne = new QPushButton(QStringLiteral("置換して次に(&R)"), this);
        m_replaceOne->setObjectName(QStringLiteral("ReplaceOne"));
        m_replaceAll = new QPushButton(QStringLiteral("すべて置換(&A)"), this);
        m_replaceAll->setObjectName(QStringLiteral("ReplaceAll"));
        buttons->addWidget(m_replaceOne);
        buttons->addWidget(m_replaceAll);
        connect(m_replaceOne, &QPushButton::clicked, this, [this] {
            if (OnReplace) OnReplace();
        });
        connect(m_replaceAll, &QPushButton::clicked, this, [this] {
            if (OnReplaceAll) OnReplaceAll();
        });
    }
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto* lay = new QHBoxLayout(this);
    lay->addLayout(left, 1);
    lay->addLayout(buttons);
    connect(m_find, &QLineEdit::textChanged, this, &TRichFindDialog::enableButtons);
    // No textChanged signal has come yet, so the buttons are set once by hand to match the empty
    // field.
    enableButtons();
}

void TRichFindDialog::enableButtons()
{
    // Nothing to look for until there is a text.
    const bool any = !m_find->text().isEmpty();
    m_findNext->setEnabled(any);
    if (m_replaceOne) m_replaceOne->setEnabled(any);
    if (m_replaceAll) m_replaceAll->setEnabled(any);
}

QString TRichFindDialog::FindText() const { return m_find->text(); }
void TRichFindDialog::SetFindText(const QString& text)
{
    // A changed text emits textChanged, which refreshes the buttons; selecting it lets the user
    // type over it at once.
    m_find->setText(text);
    m_find->selectAll();
}
QString TRichFindDialog::ReplaceText() const { return m_with ? m_with->text() : QString(); }
void TRichFindDialog::SetReplaceText(const QString& text)
{
    if (m_with) m_with->setText(text);
}

TRichFindOptions TRichFindDialog::Options() const
{
    TRichFindOptions o;
    o.WholeWord = m_wholeWord->isChecked();
    o.MatchCase = m_matchCase->isChecked();
    // Tests the Up button's pointer first, since it exists just in the find shape.
    o.Down = !m_up || !m_up->isChecked();
    return o;
}

void TRichFindDialog::SetOptions(const TRichFindOptions& options)
{
    m_wholeWord->setChecked(options.WholeWord);
    m_matchCase->setChecked(options.MatchCase);
    // Checks the wanted button instead of clearing the other, because an exclusive radio button
    // cannot be unchecked directly. In the replace shape the direction is dropped.
    if (m_up) (options.Down ? m_down : m_up)->setChecked(true);
}

}  // namespace zk::dayinfo
