/*
 * Decides colours and sizes for the diary cards without touching a widget. DiaryDateColour reduces
 * a day to black, red or blue, and that value indexes the four style arrays filled in the
 * constructor. ContentStyle picks one of those styles from the state of a cell, or returns nullptr
 * to leave the cell as it is. The remaining functions are plain calculations on card sizes and on
 * the choice of visible rows.
 */
#include "DiaryStyles.h"

#include "DataUtilityHoliday.h"
#include "FormBase.h"

namespace {
const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kSelectedBack(0xFF, 0xF4, 0xD6);
const QColor kOwnBack(0xFD, 0xFC, 0xF9);  // $F9FCFD
}

QColor DiaryBgr(quint32 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

TDiaryDateColour DiaryDateColour(const QDate& day)
{
    // Tested before the weekday, so a public holiday on a Saturday is red. A record without
    // hdPublic falls through to the weekday.
    if (const PHoliDayRec rec = FindHoliDayRec(day); rec && rec->HoliDayType.Contains(hdPublic)) return dcRed;
    if (day.dayOfWeek() == Qt::Sunday) return dcRed;
    if (day.dayOfWeek() == Qt::Saturday) return dcBlue;
    return dcBlack;
}

TDiaryStyles::TDiaryStyles()
{
    const char* names[3] = {"Black", "Red", "Blue"};
    const QColor text[3] = {QColor(Qt::black), QColor(0xE0, 0x00, 0x00), QColor(0x00, 0x00, 0xE0)};
    // The coloured grounds that make a day with an event stand out.
    const QColor back[3] = {QColor(0xE6, 0xEE, 0xDA), QColor(0xFF, 0xDD, 0xDD), QColor(0xDD, 0xE6, 0xFF)};
    for (int i = 0; i < 3; ++i) {
        const QString n = QLatin1String(names[i]);
        Date[i] = {QStringLiteral("cxs") + n, text[i], kOwnBack};
        DateSelected[i] = {QStringLiteral("cxs") + n + QStringLiteral("Selected"), text[i], kSelectedBack};
        // The date colour washed towards silver: a day without an event.
        const QColor washed((text[i].red() + 2 * kSilver.red()) / 3, (text[i].green() + 2 * kSilver.green()) / 3,
                                    (text[i].blue() + 2 * kSilver.blue()) / 3);
        // Each channel is one part text colour and two parts silver. For red, (224 + 2 * 192) / 3
        // gives 202 and (0 + 2 * 192) / 3 gives 128, a greyish pink.
        DateSilver[i] = {QStringLiteral("cxs") + n + QStringLiteral("Silver"), washed, kOwnBack};
        // Copied from the plain date style, with the coloured ground.
        DateBack[i] = Date[i];
        DateBack[i].Name = QStringLiteral("cxs") + n + QStringLiteral("Back");
        DateBack[i].Back = back[i];
    }
    DefaultBack = {QStringLiteral("cxsDefaultBack"), QColor(Qt::black), kOwnBack};
    SilverFont = {QStringLiteral("cxsSilverFont"), kSilver, kOwnBack};
    SelectedSilver = {QStringLiteral("cxSelectedSliver"), kSilver, kSelectedBack};
    Income = {QStringLiteral("cxsIncome"), QColor(0x00, 0x00, 0xA0), kOwnBack};
    Expense = {QStringLiteral("cxsExpense"), QColor(0xA0, 0x00, 0x00), kOwnBack};
    // The lowest byte is red, so this is red 0xE8, green 0xE9, blue 0xFF: a pale blue.
    LineColour = DiaryBgr(0xFFE9E8);
    LayoutRed = QColor(0xE0, 0x00, 0x00);
    LayoutBlue = QColor(0x00, 0x00, 0xE0);
}

// The pointer refers to a member of this object, so it is valid only while the object lives, and a
// later SkinChanged shows through it.
const TDiaryStyle* TDiaryStyles::ContentStyle(TDiaryCell cell, const TDiaryCellState& s) const
{
    if (s.Placeholder || !s.Day.isValid()) return nullptr;
    const int colour = DiaryDateColour(s.Day);
    switch (cell) {
    case TDiaryCell::Header:
    case TDiaryCell::Thumb:
        return s.SelectedCard ? &DateSelected[colour] : &Date[colour];
    case TDiaryCell::Title:
        // An empty title turns to the coloured ground while it has the focus on the selected card.
        if (s.Empty && !(s.SelectedCard && s.FocusedCell)) return &DateSilver[colour];
        return &DateBack[colour];
    case TDiaryCell::Rich:
        if (s.SelectedCard && s.FocusedCell) return nullptr;
        [[fallthrough]];
    case TDiaryCell::Memo:
    case TDiaryCell::Plain:
    case TDiaryCell::Kasi:
    case TDiaryCell::Kari:
        if (!s.Empty) return nullptr;
        return s.SelectedCard ? &SelectedSilver : &SilverFont;
    }
    return nullptr;
}

QColor TDiaryStyles::LayoutDateColour(const QDate& day) const
{
    switch (DiaryDateColour(day)) {
    case dcRed: return LayoutRed;
    case dcBlue: return LayoutBlue;
    default: return QColor();
    }
}

void TDiaryStyles::SkinChanged(const TSkinInfo& skin)
{
    // Falls back to the fixed ground when there is no painter, so switching from a skin to none
    // undoes the earlier change.
    const QColor ground = skin.HasPainter ? DiaryBgr(skin.ContentColor) : kOwnBack;
    DefaultBack.Back = ground;
    SilverFont.Back = ground;
}

TDiaryCardSizes CalcCardWidth(TDiaryRange range, int viewWidth, int cardIndent, int clientWidth, int clientHeight)
{
    TDiaryCardSizes s;
    switch (range) {
    // Integer division rounds down. A view 1000 wide with indent 4 gives (1000 - 56 - 14) / 7 =
    // 132 for the month and (1000 - 24 - 6) / 3 = 323 for the week.
    case drMonth: s.CardWidth = (viewWidth - 14 * cardIndent - 14) / 7; break;
    case drWeek: s.CardWidth = (viewWidth - 6 * cardIndent - 6) / 3; break;
    case drDay: s.CardWidth = viewWidth; break;
    }
    s.RootGroupHeight = clientHeight * 9 / 10;
    s.CarouselRadius = clientWidth * 7 / 20;
    return s;
}

TDiaryVisibleRows DiaryToggleItem(TDiaryVisibleRows rows, TDiaryItem item, bool checked)
{
    switch (item) {
    case TDiaryItem::Memo:
        // With the diary rows already off, unchecking yields true again, so at least one of the
        // two stays visible.
        rows.Memo = checked || !rows.Diary;
        break;
    case TDiaryItem::Diary:
        rows.Diary = checked || !rows.Memo;
        break;
    case TDiaryItem::Thumb: rows.Thumb = checked; break;
    case TDiaryItem::SyuSi: rows.SyuSi = checked; break;
    }
    return rows;
}

bool DiarySpeedModeOffered(const TDiaryVisibleRows& rows, bool calendarView) { return calendarView && rows.Diary; }
