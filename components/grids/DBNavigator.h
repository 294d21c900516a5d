#pragma once
// The dataset navigator: a strip of ten buttons that moves through and edits
// the records of a dataset (first, previous, next, last, insert, delete with
// a confirmation, edit, post, cancel, refresh). Each button is enabled from
// the dataset's state, shows a Japanese hint, previous and next repeat while
// held, a keyboard focus mark moves among the buttons, and every click is
// reported.
//
// The rules that do not need a window (which buttons are enabled, the sizes
// of the buttons, the hints) are plain functions, tested on their own.
#include "DataSource.h"
#include "MySpeedButton.h"

#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TMyDBNavigator;

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
inline constexpr int NavigateBtnCount = 10;

// A set of TNavigateBtn: bit (1 << button).
using TButtonSet = quint16;
constexpr TButtonSet NavBit(TNavigateBtn b) { return TButtonSet(1u << unsigned(b)); }
constexpr bool NavHas(TButtonSet set, TNavigateBtn b) { return (set & NavBit(b)) != 0; }
inline constexpr TButtonSet AllNavButtons = 0x3FF;
inline constexpr TButtonSet NavMoveButtons = NavBit(nbFirst) | NavBit(nbPrior) | NavBit(nbNext) | NavBit(nbLast);

enum TNavButtonStyleFlag : unsigned { nsAllowTimer = 1, nsFocusRect = 2 };
using TNavButtonStyle = unsigned;

using ENavClick = std::function<void(TMyDBNavigator& sender, TNavigateBtn button)>;

// What the enable rules look at.
struct TNavigatorInput {
    bool enabled = true;  // the navigator itself
    bool active = false;  // a source with an open dataset
    bool bof = true;
    bool eof = true;
    bool canModify = false;
    bool empty = true;
    bool editing = false;  // edit or insert state
};
// The buttons to enable: none while the navigator is disabled or the link
// inactive; first and previous unless at the beginning, next and last unless
// at the end, delete when also modifiable and not empty; insert and refresh
// when modifiable, edit when modifiable and not editing, post and cancel
// when modifiable and editing.
TButtonSet NavigatorEnabledButtons(const TNavigatorInput& in);

// The smallest-size rule for a proposed size with `visibleCount` buttons (at
// least one counts): at least 20 × 18 per button; without alignment the
// width is cut to a whole number of buttons.
QSize NavigatorMinSize(QSize proposed, int visibleCount, bool aligned);
// The widths of the visible buttons, left to right, for a navigator `width`
// wide (already through NavigatorMinSize): width div n each, and the pixels
// left over handed out one by one, spread from left to right.
std::vector<int> NavigatorButtonWidths(int width, int visibleCount, bool aligned);

// "最初のレコード" ... "データ更新", in button order.
const QStringList& NavigatorDefaultHints();
// "レコードを削除してもよいですか？"
QString NavigatorDeleteQuestion();
// "MYDBN_FIRST" ... "MYDBN_REFRESH".
QString NavigatorGlyphName(TNavigateBtn button);
// Two images side by side (normal, disabled), made once per process.
QPixmap NavigatorGlyph(TNavigateBtn button);

// The navigator's link to its data source: tells it of the source's
// active, data and editing changes.
class TNavDataLink : public TDataLink {
public:
    explicit TNavDataLink(TMyDBNavigator& navigator) : m_navigator(navigator) {}

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void EditingChanged() override;

private:
    TMyDBNavigator& m_navigator;
};

// One button of the navigator. With nsAllowTimer a press starts a repeat
// timer (400 ms, then every 100 ms) that clicks while the button is held.
class TNavButton : public TMySpeedButton {
    Q_OBJECT
public:
    static constexpr int InitRepeatPause = 400;
    static constexpr int RepeatPause = 100;

    explicit TNavButton(TNavigateBtn index, TMyDBNavigator* navigator);
    TNavigateBtn Index() const { return m_index; }
    TNavButtonStyle NavStyle() const { return m_navStyle; }
    void SetNavStyle(TNavButtonStyle style) { m_navStyle = style; }
    // Made on the first press of a button with nsAllowTimer.
    const QTimer* RepeatTimer() const { return m_repeatTimer.get(); }
    // One tick of the repeat timer.
    void TimerExpired();
    void StopRepeat();

protected:
    void Paint(QPainter& p) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TNavigateBtn m_index;
    TMyDBNavigator* m_navigator;
    TNavButtonStyle m_navStyle = 0;
    std::unique_ptr<QTimer> m_repeatTimer;
};

class TMyDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TMyDBNavigator(QWidget* parent = nullptr);
    ~TMyDBNavigator() override;

    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source);

    TButtonSet VisibleButtons() const { return m_visibleButtons; }
    void SetVisibleButtons(TButtonSet buttons);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    // Line i, when not empty, replaces the hint of button i. A list equal to
    // the default hints is stored as no list.
    const QStringList& Hints() const { return m_hints; }
    void SetHints(const QStringList& hints);
    bool ConfirmDelete() const { return m_confirmDelete; }
    void SetConfirmDelete(bool on) { m_confirmDelete = on; }
    // The face colour of the buttons (default clBtnFace).
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    // The navigator's size is imposed by its container (a layout or an
    // aligned place): the width is not cut to whole buttons, and the pixels
    // left over widen some buttons by one.
    bool Aligned() const { return m_aligned; }
    void SetAligned(bool aligned);

    TNavButton* Buttons(TNavigateBtn button) const { return m_buttons[size_t(button)]; }
    TNavigateBtn FocusedButton() const { return m_focusedButton; }
    // Width of one button after the last layout.
    int ButtonWidth() const { return m_buttonWidth; }
    // The buttons the enable rules gave last.
    TButtonSet EnabledButtons() const { return m_enabled; }

    // Runs the button's operation on the dataset; raises what the dataset
    // raises (a click by the user shows it instead).
    virtual void BtnClick(TNavigateBtn index);
    // Applies the enable rules now.
    void UpdateButtons();

    // Its own size: a layout keeps it unless the navigator is aligned.
    QSize sizeHint() const override;

    ENavClick BeforeAction;
    ENavClick OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TNavButton;
    friend class TNavDataLink;
    void layoutButtons();
    void applyHints();
    void clickFromUser(TNavigateBtn index);
    void buttonPressed(TNavButton* button);
    int visibleCount() const;

    TNavDataLink m_link{*this};
    std::array<TNavButton*, NavigateBtnCount> m_buttons{};
    TButtonSet m_visibleButtons = AllNavButtons;
    TButtonSet m_enabled = 0;
    QStringList m_hints;
    TNavigateBtn m_focusedButton = nbFirst;
    int m_buttonWidth = 0;
    bool m_confirmDelete = true;
    bool m_flat = false;
    bool m_aligned = false;
    bool m_inResize = false;
    TColor m_color = clBtnFace;
};
