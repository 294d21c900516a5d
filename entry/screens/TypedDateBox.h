#pragma once
// The entry screens' date box as a user types into it: the keys build the
// text as typed ("2026/02/30" stays "2026/02/30" instead of being fitted
// section by section), and the date is taken only when it is complete:
// Return, leaving the box, or a pick in its calendar. A half-typed or
// impossible date is refused with a message and the box shows the date it
// had; nothing else changes. The arrow keys still step a shown date.
#include <QObject>
#include <QPointer>

class QDateEdit;
class QLineEdit;

class TTypedDateBox : public QObject {
    Q_OBJECT
public:
    // Works on `edit` for as long as both live; the edit owns this object.
    explicit TTypedDateBox(QDateEdit& edit);
    // Text typed and not yet taken.
    bool Typing() const { return FTyping; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool key(class QKeyEvent* k);
    // Takes the typed text as the date, or refuses it; false when refused.
    bool take();
    void showDate();

    QPointer<QDateEdit> FEdit;
    QPointer<QLineEdit> FLine;
    bool FTyping = false;
    bool FTaking = false;
};
