#pragma once
// Single-line edits that hold numbers:
// - TFloatSpinEdit: a decimal value with an up/down button pair, a step,
//   optional limits and auto-repeat while a button is held (page margins,
//   print offsets; the value is a length, never money);
// - TIntegerEdit and TFloatEdit: right-aligned edits bound to an int or a
//   double of their owner, that show the variable, accept digits only (the
//   decimal edit also "-" and "."), show typed text in blue until it is
//   committed by Enter or by leaving, and restore the last good value when
//   the text does not convert. Amounts belong in zk::Currency, so TFloatEdit
//   is for rates and quantities, not money.
#include "MySpeedButton.h"
#include "NumericEditRules.h"

#include <QLineEdit>
#include <QTimer>

// A speed button that repeats its click while held: first after
// InitRepeatPause ms, then every RepeatPause ms.
class TTimerSpeedButton : public TMySpeedButton {
    Q_OBJECT
public:
    static constexpr int InitRepeatPause = 400;
    static constexpr int RepeatPause = 100;

    explicit TTimerSpeedButton(QWidget* parent = nullptr);
    const QTimer& RepeatTimer() const { return m_timer; }
    // One tick of the repeat timer: the next ticks come every RepeatPause ms,
    // and the button clicks while it is held down inside.
    void TimerExpired();

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QTimer m_timer;
};

// An up button over a down button. Pressing either gives the focus to the
// focus control; their clicks (repeated while held) fire upClick / downClick.
class TSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit TSpinButton(QWidget* parent = nullptr);

    QWidget* FocusControl() const { return m_focusControl; }
    void SetFocusControl(QWidget* control) { m_focusControl = control; }
    // A null glyph restores the default arrow.
    QPixmap UpGlyph() const { return m_up->Glyph(); }
    void SetUpGlyph(const QPixmap& glyph);
    QPixmap DownGlyph() const { return m_down->Glyph(); }
    void SetDownGlyph(const QPixmap& glyph);
    TNumGlyphs UpNumGlyphs() const { return m_up->NumGlyphs(); }
    void SetUpNumGlyphs(TNumGlyphs n) { m_up->SetNumGlyphs(n); }
    TNumGlyphs DownNumGlyphs() const { return m_down->NumGlyphs(); }
    void SetDownNumGlyphs(TNumGlyphs n) { m_down->SetNumGlyphs(n); }
    TTimerSpeedButton* UpButton() const { return m_up; }
    TTimerSpeedButton* DownButton() const { return m_down; }

signals:
    void upClick();
    void downClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TTimerSpeedButton* m_up;
    TTimerSpeedButton* m_down;
    QPointer<QWidget> m_focusControl;
};

class TFloatSpinEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TFloatSpinEdit(QWidget* parent = nullptr);

    double MinValue() const { return m_minValue; }
    void SetMinValue(double v) { m_minValue = v; }
    double MaxValue() const { return m_maxValue; }
    void SetMaxValue(double v) { m_maxValue = v; }
    double Increment() const { return m_increment; }
    void SetIncrement(double v) { m_increment = v; }
    // Without the editor only the arrows change the value: typing, paste
    // and cut do nothing.
    bool EditorEnabled() const { return m_editorEnabled; }
    void SetEditorEnabled(bool enabled);
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool v) { m_autoSelect = v; }

    // The text as a decimal number; MinValue when it does not convert.
    double Value() const;
    // Limited (see NumericEditRules::LimitValue), shown as the shortest text;
    // fires changeValue().
    void SetValue(double value);
    double LimitedValue(double value) const { return NumericEditRules::LimitValue(value, m_minValue, m_maxValue); }

    virtual bool IsValidChar(QChar c) const;
    // Value ± Increment; a read-only edit beeps instead.
    virtual void UpClick();
    virtual void DownClick();

    TSpinButton* Button() const { return m_button; }

signals:
    void changeValue();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool canEdit() const { return m_editorEnabled && !isReadOnly(); }
    void placeButton();

    double m_minValue = 0;
    double m_maxValue = 0;
    double m_increment = 1.0;
    bool m_editorEnabled = true;
    bool m_autoSelect = true;
    TSpinButton* m_button;
};

// The shared behaviour of the bound edits: colours, commit on Enter and on
// leaving, select-all after a click that enters the edit.
class TBoundNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TBoundNumberEdit(QWidget* parent = nullptr);

    Qt::Alignment Alignment() const { return alignment(); }
    void SetAlignment(Qt::Alignment a) { setAlignment(a); }
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool v) { m_autoSelect = v; }
    // Blue while typed text waits to be committed, black otherwise.
    QColor TextColor() const { return palette().color(QPalette::Text); }

    // Stores the text in the bound variable (empty text: 0) and fires
    // valueSet(); a text that does not convert restores the variable's text.
    void CommitText();

signals:
    void valueSet();
    void exited();

protected:
    virtual bool AcceptsChar(QChar c) const = 0;
    // Stores a converted text; false when it does not convert.
    virtual bool StoreText(const QString& trimmed) = 0;
    virtual void StoreZero() = 0;
    // Writes the bound variable back to the text (firing valueSet()).
    virtual void Rewrite() = 0;

    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void setTextColor(const QColor& color);

private:
    bool m_autoSelect = true;
    bool m_entered = false;
};

class TIntegerEdit : public TBoundNumberEdit {
    Q_OBJECT
public:
    explicit TIntegerEdit(QWidget* parent = nullptr);

    // The bound variable (the edit's own until the owner points it at one of
    // its own; nullptr returns to the own one). The owner keeps it alive.
    int* ValuePtr() const { return m_pValue; }
    void SetValuePtr(int* p) { m_pValue = p ? p : &m_value; }
    // Takes a text that converts and differs into the variable; a text that
    // does not convert is restored from it.
    int Value();
    void SetValue(int value);

protected:
    bool AcceptsChar(QChar c) const override { return NumericEditRules::IntegerEditAcceptsChar(c); }
    bool StoreText(const QString& trimmed) override;
    void StoreZero() override { *m_pValue = 0; }
    void Rewrite() override { SetValue(*m_pValue); }

private:
    int m_value = 0;
    int* m_pValue = &m_value;
};

class TFloatEdit : public TBoundNumberEdit {
    Q_OBJECT
public:
    explicit TFloatEdit(QWidget* parent = nullptr);

    double* ValuePtr() const { return m_pValue; }
    void SetValuePtr(double* p) { m_pValue = p ? p : &m_value; }
    double Value();
    // Shown as the shortest text; a value with no text (infinite, NaN)
    // empties the edit.
    void SetValue(double value);

protected:
    bool AcceptsChar(QChar c) const override { return NumericEditRules::FloatEditAcceptsChar(c); }
    bool StoreText(const QString& trimmed) override;
    void StoreZero() override { *m_pValue = 0; }
    void Rewrite() override { SetValue(*m_pValue); }

private:
    double m_value = 0;
    double* m_pValue = &m_value;
};
