#pragma once
// The "OK" and "キャンセル" shape buttons at the right of a dialog's last row.
#include <functional>

class QHBoxLayout;
class QWidget;
class TFrameBtn;

struct TOkCancelButtons {
    TFrameBtn* Ok = nullptr;      // object name "BtnOk"
    TFrameBtn* Cancel = nullptr;  // object name "BtnCancel"
    QHBoxLayout* Row = nullptr;   // for the dialog's layout to take
};

TOkCancelButtons MakeOkCancelButtons(QWidget* dialog, std::function<void()> onOk, std::function<void()> onCancel);
