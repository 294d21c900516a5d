/*
 * Paints the month calendar and turns mouse and key input into calls on the model, which holds the
 * dates and decides what may be chosen. Input goes to UserSelectCell or StepMonth; the model
 * answers through Changed, which queues a repaint, and OnDateChange, which becomes the dateChanged
 * signal. Painting then reads everything back from the model, cell by cell. Cell sizes and the day
 * font size are worked out once in relayout, which must run again after a change of size or font,
 * because drawing, hit testing and button placement all rely on them.
 */
#include "MyCalendar.h"

#include "MySpeedButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundEven(double v) { return int(std::nearbyint(v)); }

// A small black triangle pointing left or right, for the month buttons.
QPixmap arrowGlyph(bool right)
{
    QImage img(8, 9, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be cleared before the triangle is drawn.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    QPainterPath path;
    if (right) {
        path.moveTo(1, 0);
        path.lineTo(7, 4.5);
        path.lineTo(1, 9);
    } else {
        path.moveTo(7, 0);
        path.lineTo(1, 4.5);
        path.lineTo(7, 9);
    }
    path.closeSubpath();
    p.drawPath(path);
    // The painter must let go of the image before it is turned into a pixmap.
    p.end();
    return QPixmap::fromImage(img);
}

}  // namespace

// Both buttons must exist before relayout, which positions them. It is called directly because Qt
// holds back the resize event of a widget that is not yet shown, and the geometry would be empty
// until then.
TMyCalendar::TMyCalendar(QWidget* parent, std::function<QDate()> today)
    : QWidget(parent)
    , m_model(std::move(today))
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    auto makeButton = [this](bool next) {
        auto* b = new TMySpeedButton(this);
        b->SetGlyph(arrowGlyph(next));
        b->SetColor(0xE5EDED);
        b->SetDownColor(0xCEFFD1);
        // With a cursor of its own the button does not inherit the one that mouseMoveEvent keeps
        // changing on the calendar.
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &TMySpeedButton::clicked, this, [this, next] { m_model.StepMonth(next); });
        return b;
    };
    m_priorButton = makeButton(false);
    m_nextButton = makeButton(true);
    // update only queues a repaint, so several model changes in a row are painted once.
    m_model.Changed = [this] { update(); };
    m_model.OnDateChange = [this] { emit dateChanged(); };
    resize(sizeHint());
    relayout();
}

// Detaches the handlers first, so that the model cannot call update or emit a signal on a widget
// that is being torn down.
TMyCalendar::~TMyCalendar()
{
    m_model.Changed = nullptr;
    m_model.OnDateChange = nullptr;
}

void TMyCalendar::SetSelectedColor(TColor color)
{
    m_selectedColor = color;
    update();
}

void TMyCalendar::SetOffSelectedColor(TColor color)
{
    m_offSelectedColor = color;
    update();
}

// Besides repainting, this rebuilds the period and cells. While StopDraw is set the rebuild does
// nothing, but the repaint is still queued.
void TMyCalendar::SetTitleRowColor(TColor color)
{
    m_titleRowColor = color;
    m_model.UpdateCalendar();
    update();
}

void TMyCalendar::SetTitleFontColor(TColor color)
{
    m_titleFontColor = color;
    m_model.UpdateCalendar();
    update();
}

void TMyCalendar::SetColor(TColor color)
{
    m_color = color;
    update();
}

void TMyCalendar::SetShowButtom(bool show)
{
    m_showButtom = show;
    m_priorButton->setVisible(show);
    m_nextButton->setVisible(show);
}

// Adds up the sizes of the columns and rows before the cell, so columns 40 wide put column 2 at x
// = 80. A cell outside the grid gives a null rectangle, which contains no point.
QRect TMyCalendar::CellRect(int col, int row) const
{
    if (col < 0 || col >= TMyCalendarModel::ColCount || row < 0 || row >= TMyCalendarModel::RowCount) return {};
    int x = 0, y = 0;
    for (int c = 0; c < col; ++c) x += m_layout.ColWidths[std::size_t(c)];
    for (int r = 0; r < row; ++r) y += m_layout.RowHeights[std::size_t(r)];
    return QRect(x, y, m_layout.ColWidths[std::size_t(col)], m_layout.RowHeights[std::size_t(row)]);
}

// Searches with the same CellRect that painting uses, so a hit always matches what is drawn. On a
// miss both outputs are -1.
bool TMyCalendar::CellAt(QPoint pos, int& col, int& row) const
{
    for (int r = 0; r < TMyCalendarModel::RowCount; ++r)
        for (int c = 0; c < TMyCalendarModel::ColCount; ++c)
            if (CellRect(c, r).contains(pos)) {
                col = c;
                row = r;
                return true;
            }
    col = row = -1;
    return false;
}

QFont TMyCalendar::dayFont(int pixelSize, bool bold) const
{
    QFont f = font();
    // QFont accepts only pixel sizes above zero, and a very small calendar can round down to 0.
    f.setPixelSize(std::max(1, pixelSize));
    f.setBold(bold);
    return f;
}

// Derives the day font from the row height, then shrinks it until the sample text "12/1" fits a
// column. At 96 dpi a row of 28 gives 22 pixels; a row of 12 gives 10 pixels, which is 7.5 points,
// and is raised to 9 points or 12 pixels.
void TMyCalendar::relayout()
{
    m_layout = CalendarRules::CalendarLayout(width(), height());
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    auto pointsToPixels = [dpi](double pt) { return roundEven(pt * dpi / 72.0); };
    int px = roundEven(0.8 * m_layout.DefaultRowHeight);
    if (px * 72.0 / dpi < 9) px = pointsToPixels(9);
    const int textWidth = QFontMetrics(dayFont(px, true)).horizontalAdvance(QStringLiteral("12/1"));
    if (textWidth > m_layout.DefaultColWidth && textWidth > 0) {
        // Scales in proportion and keeps one pixel free: at 22 pixels, a text 44 wide in a column
        // of 40 gives 39 * 22 / 44 = 19. The 8 point floor wins over fitting, so in very narrow
        // columns the text may still be too wide.
        px = (m_layout.DefaultColWidth - 1) * px / textWidth;
        px = std::max(px, pointsToPixels(8));
    }
    m_dayFontHeight = px;

    auto place = [this](TMySpeedButton* b, int col) {
        const QRect cell = CellRect(col, 0);
        // A quarter is left free on each side: a cell of 40 x 28 holds a button of 20 x 14.
        const int dx = cell.width() / 4, dy = cell.height() / 4;
        b->setGeometry(cell.adjusted(dx, dy, -dx, -dy));
    };
    place(m_priorButton, 0);
    place(m_nextButton, 6);
}

void TMyCalendar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TMyCalendar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // The width of the sample text depends on the font family, so the day size must be
        // measured again.
        relayout();
        update();
    }
    QWidget::changeEvent(event);
}

// A holiday outranks the weekday, so one on a Saturday is red. The weekday row passes an invalid
// date and is coloured by weekday alone.
QColor TMyCalendar::weekdayColor(int col, const QDate& d) const
{
    if (d.isValid() && m_model.IsHolyDay(d)) return ToQColor(clRed);
    const int weekday = CalendarRules::ColumnWeekday(m_model.StartOfWeek(), col);
    if (weekday == 1) return ToQColor(clRed);
    if (weekday == 7) return ToQColor(clNavy);
    return ToQColor(clBlack);
}

// The cells come first because each fills its background; the title and bottom texts run across
// several cells and would be painted over otherwise.
void TMyCalendar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (int r = 0; r < TMyCalendarModel::RowCount; ++r)
        for (int c = 0; c < TMyCalendarModel::ColCount; ++c) drawCell(p, c, r);
    drawTitle(p);
    drawBottom(p);
}

void TMyCalendar::drawCell(QPainter& p, int col, int row)
{
    const QRect cell = CellRect(col, row);
    p.fillRect(cell, ToQColor(row == 0 ? m_titleRowColor : m_color));
    // The title row gets only its background here; drawTitle writes its text across all columns.
    if (row == 0) return;
    p.save();
    p.setClipRect(cell);
    const QDate d = m_model.CellDate(col, row);
    const int small = roundEven(0.8 * m_dayFontHeight);

    if (row == 1) {
        p.setFont(dayFont(small, true));
        p.setPen(weekdayColor(col, {}));
        p.drawText(cell, Qt::AlignCenter, m_model.CellText(col, row));
        // QRect::bottom is the last pixel row inside the cell, so the line stays within the clip.
        p.fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), ToQColor(clSilver));
    } else if (m_model.IsDayCell(col, row)) {
        const bool inLimit = m_model.WithinLimit(d);
        p.setFont(inLimit ? dayFont(m_dayFontHeight, true) : dayFont(small, false));
        const QColor color = inLimit ? weekdayColor(col, d) : ToQColor(clGray);

        // The disc is filled before the text so that the day stays readable on top. With no
        // selection the column is -1 and no cell matches.
        if (col == m_model.SelectedCol() && row == m_model.SelectedRow()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(ToQColor(hasFocus() ? m_selectedColor : m_offSelectedColor));
            p.drawEllipse(QRectF(cell.adjusted(2, 2, -3, -3)));
        }

        const QString text = m_model.CellText(col, row);
        const QFontMetrics fm(p.font());
        p.setPen(color);
        const int slash = text.indexOf(u'/');
        if (slash > 0) {
            // Month, "/" and day step down the cell from a quarter to three
            // quarters of the free height.
            const QString parts[3] = {text.left(slash), QStringLiteral("/"), text.mid(slash + 1)};
            const int free = cell.height() - fm.height();
            // Centred by the width of the whole text, so the three parts keep the horizontal
            // places they would have in one line.
            int x = cell.left() + 1 + (cell.width() - fm.horizontalAdvance(text)) / 2;
            for (int i = 0; i < 3; ++i) {
                const int y = cell.top() + free * (i + 1) / 4;
                p.drawText(x, y + fm.ascent(), parts[i]);
                x += fm.horizontalAdvance(parts[i]);
            }
        } else {
            const int x = cell.left() + 1 + (cell.width() - fm.horizontalAdvance(text)) / 2;
            const int y = cell.top() + (cell.height() - fm.height()) / 2;
            p.drawText(x, y + fm.ascent(), text);
        }

        // Drawn last, so the ring lies over both the selection disc and the text. The pen is 3
        // wide for cells taller than 12 pixels, else 2.
        if (d == m_model.CurrentToday()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ToQColor(clRed), cell.height() / 4.0 > 3 ? 3 : 2));
            p.drawEllipse(QRectF(cell.adjusted(1, 1, -2, -2)));
        }
    } else if (TMyCalendarModel::IsTodayButton(col, row)) {
        const int dx = cell.width() / 5, dy = cell.height() / 5;
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ToQColor(clRed), std::min(cell.height(), cell.width()) / 6.0 > 2 ? 2 : 1));
        p.drawEllipse(QRectF(cell.adjusted(dx, dy, -dx, -dy)));
    }
    p.restore();
}

void TMyCalendar::drawTitle(QPainter& p)
{
    const QRect row = QRect(0, 0, width(), m_layout.RowHeights[0]);
    p.save();
    p.setPen(ToQColor(m_titleFontColor));
    if (m_model.CalendarMode() == cmNormal) {
        p.setFont(dayFont(m_dayFontHeight, true));
        p.drawText(row, Qt::AlignCenter, m_model.TitleText());
        p.restore();
        return;
    }
    const int lines = m_model.TitleLineCount();
    const int lineHeight = row.height() / lines;
    const int titlePx = std::min(m_dayFontHeight, lineHeight);
    p.setFont(dayFont(titlePx, true));
    QFontMetrics fm(p.font());
    // With three lines the title is centred in its third of the row; with two it sits at the
    // bottom of the upper half, close to the limit text.
    const int top = lines == 3 ? (lineHeight - fm.height()) / 2 : lineHeight - fm.height();
    p.drawText(QRect(0, top, width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, m_model.TitleText());

    auto centredLine = [&](int line, int pixelSize, const QString& text) {
        p.setFont(dayFont(std::min(pixelSize, lineHeight), false));
        p.drawText(QRect(0, line * lineHeight, width(), lineHeight), Qt::AlignCenter, text);
    };
    if (lines == 3) centredLine(1, roundEven(0.7 * m_dayFontHeight), m_model.CalendarYearText());
    // Set only now, so that the calendar year above keeps the title font colour. The limit text
    // takes the last line: index 1 of two, or 2 of three.
    p.setPen(ToQColor(m_model.LimitIsWarning() ? clRed : 0xFF8000));
    centredLine(lines - 1, roundEven(0.9 * m_dayFontHeight), m_model.LimitText());
    p.restore();
}

void TMyCalendar::drawBottom(QPainter& p)
{
    // Starts at column 1, right of the today button, and runs to the widget's edge; the clip in
    // drawCell would cut it off at one cell.
    const QRect row = CellRect(1, 8);
    p.save();
    p.setFont(dayFont(m_dayFontHeight, true));
    p.setPen(ToQColor(clBlack));
    p.drawText(QRect(row.left(), row.top(), width() - row.left(), row.height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_model.BottomText());
    p.restore();
}

// Any mouse button selects. The model reports a changed date first, so dateChanged comes before
// dateMouseDown, and a dateChanged handler must not delete the calendar.
void TMyCalendar::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    int col, row;
    if (!CellAt(event->position().toPoint(), col, row)) return;
    const QPoint pos = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (m_model.UserSelectCell(col, row)) emit dateMouseDown(button, modifiers, pos);
}

void TMyCalendar::mouseMoveEvent(QMouseEvent* event)
{
    int col, row;
    // CellAt must come first, since it sets col and row for the tests after it. Mouse tracking
    // brings moves here without a button held.
    const bool hand = CellAt(event->position().toPoint(), col, row) &&
                      (m_model.IsDayCell(col, row) || TMyCalendarModel::IsTodayButton(col, row)) &&
                      m_model.WithinLimit(m_model.CellDate(col, row));
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void TMyCalendar::keyPressEvent(QKeyEvent* event)
{
    int col = m_model.SelectedCol(), row = m_model.SelectedRow();
    // With nothing selected the arrow counts from the first day cell, so Right goes to column 1 of
    // row 2.
    if (col < 0) {
        col = 0;
        row = 2;
    }
    switch (event->key()) {
    case Qt::Key_Left: --col; break;
    case Qt::Key_Right: ++col; break;
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    default: QWidget::keyPressEvent(event); return;
    }
    // The target is not checked here: Left from column 0 hands over column -1, and the model
    // decides. The result is dropped because dateMouseDown is for the mouse only.
    m_model.UserSelectCell(col, row);
}

void TMyCalendar::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The selection disc has a different colour with and without focus.
    update();
}

void TMyCalendar::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}
