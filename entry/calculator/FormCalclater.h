#pragma once
// The stand-alone calculator window "電卓": a small frameless window around
// the keypad, moved by the strip above its display, closed ("off") to hide
// it, its colour chosen by the user and kept in the settings ("Calclater" /
// "FormColor"). The main window makes the one instance hidden when a book is
// open and shows it with its "電卓" command; the entry screens reach its
// keypad through FormCalclater to bind their amount field.
#include "ColorUtils.h"

#include <QPoint>
#include <QWidget>

class TFrameCalclater;
class TMyRegistryIniFile;

class TFormCalclater : public QWidget {
    Q_OBJECT
public:
    // The window's design colour, and the colour dialog's first choice.
    static constexpr TColor DesignColor = 0x00000040;
    static constexpr TColor DialogColor = 0x00EF94FC;
    static constexpr QSize ClientSize{133, 209};

    // Hidden until shown; `owner` (the main window) owns it and keeps it above itself.
    explicit TFormCalclater(TMyRegistryIniFile& settings, QWidget* owner = nullptr);
    ~TFormCalclater() override;

    TFrameCalclater* FrCalclater() const { return FFrCalclater; }
    TColor FormColor() const { return FFormColor; }
    // Colours the window and its keypad.
    void SetFormColor(TColor color);
    // The colour dialog; a chosen colour colours the window and is stored.
    void FrCalclaterSpBtnColorClick();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMyRegistryIniFile& FSettings;
    TFrameCalclater* FFrCalclater = nullptr;
    TColor FFormColor = DesignColor;
    TColor FDialogColor = DialogColor;
    bool FPlaced = false;
    // A drag of the strip: where it started, and whether the window follows the mouse.
    bool FDragging = false;
    bool FMoving = false;
    QPoint FPressPos, FDragStart, FWindowStart;
};

// The one calculator window; null when there is none.
extern TFormCalclater* FormCalclater;
