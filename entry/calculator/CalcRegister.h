#pragma once
// One display line of the pocket calculator: the value it holds, the digits
// keyed into it so far and the text it shows on its label.
//
// The value is a floating number, as on a pocket calculator: a result such
// as 1 / 3 needs more than the four decimals of money. Only a paste into a
// money field turns it into money.
#include <QColor>
#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QTimer;

// The text a display of maxKetaSu characters (the minus sign included)
// shows for the value: the value's 18 significant digits rounded to what
// fits, one place kept for the point; "Over" when the integer part does not
// fit; "0" for a value too small to show; empty for a value that is not a
// number (an infinite product).
QString CalcDisplayText(double value, int maxKetaSu);
// The plain text of a value (15 significant digits; an exponent "E" for a
// value of more than 15 integer digits or below 0.00001): "0.333333333333333",
// "1E20". Empty for a value that is not a number.
QString CalcFloatText(double value);

class TCalcRegister {
public:
    TCalcRegister(QLabel* inLabel, bool inClipBoardConnect);
    ~TCalcRegister();
    TCalcRegister(const TCalcRegister&) = delete;
    TCalcRegister& operator=(const TCalcRegister&) = delete;

    QLabel* Label() const { return FLabel; }

    // Starts a new number with one key: "." gives 0 and "0.", any other key
    // becomes the keyed text.
    void NewKey(QChar inKey);
    // Appends a digit or the point; nothing once the keyed text fills the display.
    void AddKey(QChar inKey);
    // Drops the last keyed character (an empty text is 0).
    void BackSpace();
    // Forgets the keyed text; the value stays.
    void ClearKeyinText();
    // Empties the shown text.
    void DispClear();
    // "Error" in red for a second, then the old colour and the value again.
    void ShowError();
    bool ShowingError() const;
    // Shows the stored display text again.
    void ShowValue();
    // "×", "＋", "－", "÷", "＝" for "*", "+", "-", "/", "="; empty otherwise.
    static QString GetDispEnzanChar(QChar inChar);

    const QString& KeyinText() const { return FKeyinText; }
    // The keyed text and the value it reads as (0 when it reads as none).
    void SetKeyinText(const QString& value);
    double Value() const { return FValue; }
    // A new value; the keyed text is forgotten.
    void SetValue(double value);
    const QString& DipText() const { return FDipText; }
    // Shows a text on the label without storing it.
    void SetDipText(const QString& value);
    // The value's plain text ("0" when it has none).
    QString GetFloatText();
    // The value of a text (thousands separators allowed); a text that is no
    // number is refused with a message and the value stays. True when taken.
    bool SetFloatText(const QString& value);
    int MaxKetaSu() const { return FMaxKetaSu; }
    void SetMaxKetaSu(int value);

    // The colour of the shown text (while "Error" shows: after it).
    void SetColor(const QColor& color);
    QColor Color() const { return FColor; }

private:
    // The value formatted on the label (and on the clipboard when linked).
    void showFormatted();
    void show(const QString& text);
    void applyColor(const QColor& color);
    void toClipboard(const QString& text);

    QPointer<QLabel> FLabel;
    double FValue = 0;
    QString FKeyinText;
    QString FDipText;
    bool FClipBoardConnect = false;
    int FMaxKetaSu = 10;
    QColor FColor = Qt::green;
    QColor FErrorOldColor;
    std::unique_ptr<QTimer> FErrorTimer;
};
