/*
 * Supplies the entry controls of forms and grid cells: amount edits, month, date and category
 * pickers, code and name combos, and the delegates that put them into cells. TEditMod hands out
 * controls with its current decimals and colours, and FormatChanged and ColorsChanged keep many of
 * them up to date. Pick lists take their rows from the functions in FSources, with the code as
 * item data, which GetComboCode and the delegates read back. In a cell the delegate loads the
 * editor from the model, CheckEditor judges the text, and setModelData leaves the model alone when
 * the text is refused. Lookup lists are shared models, so one refill reaches the combos that show
 * them.
 */
#include "EditMod.h"
#include "WaitCursor.h"

#include "ControlRoutines.h"

#include "CommonState.h"
#include "Exceptions.h"
#include "HimokuTree.h"
#include "ProjectUtil.h"
#include "Rounding.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWidgetAction>
#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace {

// Listed under code 0 wherever a caller asks for it with WithAll.
constexpr QStringView AllText = u"すべて";

bool IsOperator(QChar Ch)
{
    return Ch == u'*' || Ch == u'+' || Ch == u'-' || Ch == u'/';
}

bool ReadsAsNumber(const QString& Text)
{
    return zk::Currency::tryParse(Text).has_value();
}

// Turns a model value into an amount without letting an exception out into the view: a value that
// CheckInputGaku refuses becomes blank, as an invalid or null one does.
std::optional<zk::Currency> CurrencyOf(const QVariant& Value)
{
    // A value that is already a Currency is taken as it is, without the range check.
    if (Value.metaType() == QMetaType::fromType<zk::Currency>()) return Value.value<zk::Currency>();
    if (!Value.isValid() || Value.isNull()) return std::nullopt;
    try {
        return CheckInputGaku(Value);
    } catch (const zk::Exception&) {
        return std::nullopt;
    }
}

// A lookup's drop-down as wide as its longest name (at least the combo's width).
void FitDropDownWidth(QComboBox* Combo)
{
    QAbstractItemView* view = Combo->view();
    const int rows = Combo->count();
    // The scroll bar takes width only when there are more rows than can be shown, so callers set
    // maxVisibleItems before they call this.
    const int scroll = rows > Combo->maxVisibleItems() ? view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    view->setMinimumWidth(view->sizeHintForColumn(0) + scroll + 2 * view->frameWidth() + 4);
}

}  // namespace

// ---------------------------------------------------------------------------
// TMyCalcEdit

TMyCalcEdit::TMyCalcEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Amounts are typed in half-width digits; the input method stays closed.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

// Judges one key by the text that would result from it. The tests go from cheap to costly: a
// number without its commas, an operator, a number once operators and blanks are taken out, and
// last a trial run of the formula. Typing 3 after "12+" gives "12+3", which is no number, but
// "123" is, so the key passes.
bool TMyCalcEdit::AcceptsChar(const QString& Text, int SelStart, int SelLength, QChar Ch, bool UseFormula)
{
    const bool digit = Ch >= u'0' && Ch <= u'9';
    // The decimal point is needed by books with two decimals; it goes through
    // the same number test as a digit.
    if (!digit && !IsOperator(Ch) && Ch != u'.') return false;
    // Clamped so that the replacement stays inside the text; a start beyond the end becomes an
    // append.
    SelStart = std::clamp(SelStart, 0, int(Text.size()));
    SelLength = std::clamp(SelLength, 0, int(Text.size()) - SelStart);
    QString next = Text;
    next.replace(SelStart, SelLength, Ch);
    if (Ch == u'-' && Text.isEmpty()) return true;
    QString plain = next;
    plain.remove(u',');
    if (ReadsAsNumber(plain)) return true;
    // An operator leaves the formula unfinished for the moment, so it is not evaluated here; the
    // whole text is judged when it is posted.
    if (IsOperator(Ch)) return true;
    QString stripped = plain;
    stripped.removeIf([](QChar c) { return IsOperator(c) || c.isSpace(); });
    if (ReadsAsNumber(stripped)) return true;
    try {
        QString formula = Text + Ch;
        formula.remove(u',');
        CalcFormula(formula, UseFormula, zk::Currency());
        return true;
    } catch (const zk::Exception&) {
        return false;
    }
}

// Evaluates the text without touching an edit, so PostText and CheckEditor can share it. A blank
// text gives no value. A formula that cannot be read or an amount out of range leaves as a
// zk::Exception, which the callers catch.
std::optional<zk::Currency> TMyCalcEdit::TextToValue(const QString& Text, std::optional<zk::Currency> Current,
                                                     bool UseFormula)
{
    QString text = Text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    // The text may still hold the separators of the display form: "12,000" is evaluated as
    // "12000".
    text.remove(u',');
    // The amount held before the edit goes along to the formula; when there was none, zero does.
    const zk::Currency raw = CalcFormula(text, UseFormula, Current.value_or(zk::Currency()));
    // The range is checked before rounding so that a huge result gets the
    // cell's message rather than the rounding's overflow, and after it
    // because rounding up can step over the bound.
    CheckInputGaku(QVariant::fromValue(raw));
    return CheckInputGaku(QVariant::fromValue(RoundGaku(raw)));
}

// The one place that turns an amount into text, so the edit, the read-only edit and the grid cell
// agree.
QString TMyCalcEdit::FormatGaku(zk::Currency Amount, int Decimals)
{
    return Amount.format(Decimals, true);
}

bool TMyCalcEdit::UseFormula() const
{
    // A setting made on this edit wins. Without one the program's setting is read at each call, so
    // a change there counts from the next key.
    return FUseFormula.value_or(CommonState().InupuFormula());
}

// Keeps amount and text in step; no value empties the box.
void TMyCalcEdit::SetValue(std::optional<zk::Currency> Value)
{
    FValue = Value;
    setText(Value ? FormatGaku(*Value, FDecimals) : QString());
}

bool TMyCalcEdit::PostText(QString* Error)
{
    try {
        // TextToValue has to finish before SetValue starts, so a refused text leaves both the old
        // amount and the typed text in place. An accepted one is rewritten in display form.
        SetValue(TextToValue(text(), FValue, UseFormula()));
        return true;
    } catch (const zk::Exception& e) {
        if (Error) *Error = e.message();
        return false;
    }
}

void TMyCalcEdit::SetDecimals(int Decimals)
{
    FDecimals = Decimals;
    // The text is built anew from the last posted amount, which replaces anything typed but not
    // yet posted. Without an amount the text is left alone.
    if (FValue) setText(FormatGaku(*FValue, FDecimals));
}

void TMyCalcEdit::keyPressEvent(QKeyEvent* Event)
{
    const QString typed = Event->text();
    // Single printable characters are the ones tested. Cursor keys, Delete and shortcuts with Ctrl
    // or Alt go straight to the line edit, so pasted text is first judged when it is posted.
    if (typed.size() == 1 && typed[0].isPrint() && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // selectionStart() is -1 without a selection, so the cursor position is used then.
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int length = hasSelectedText() ? int(selectedText().size()) : 0;
        if (!AcceptsChar(text(), start, length, typed[0], UseFormula())) {
            // An accepted event is not passed on to the parent widget, so a refused key does
            // nothing there either.
            Event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------
// TMyCalcEditDelegate

TMyCalcEditDelegate::TMyCalcEditDelegate(QObject* parent) : TEditModCheckingDelegate(parent) {}

bool TMyCalcEditDelegate::UseFormula() const
{
    return FUseFormula.value_or(CommonState().InupuFormula());
}

QWidget* TMyCalcEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new TMyCalcEdit(parent);
    editor->setFrame(false);
    editor->SetDecimals(FDecimals);
    // The setting is fixed for the life of this editor; a change of the program's setting shows in
    // the next cell opened.
    editor->SetUseFormula(UseFormula());
    return editor;
}

void TMyCalcEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* calc = qobject_cast<TMyCalcEdit*>(editor)) {
        // A value that cannot serve as an amount opens as a blank cell.
        calc->SetValue(CurrencyOf(index.data(Qt::EditRole)));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TMyCalcEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* calc = qobject_cast<TMyCalcEdit*>(editor);
    if (!calc) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // A refused text was reported by the event filter; the model keeps its value.
    if (!calc->PostText()) return;
    // A blank edit writes an invalid QVariant, so the model can tell blank from zero.
    model->setData(index, calc->Value() ? QVariant::fromValue(*calc->Value()) : QVariant(), Qt::EditRole);
}

QString TMyCalcEditDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    // Other types keep Qt's own text, so a plain number in the column is shown without the amount
    // format.
    if (value.metaType() == QMetaType::fromType<zk::Currency>())
        return TMyCalcEdit::FormatGaku(value.value<zk::Currency>(), FDecimals);
    return QStyledItemDelegate::displayText(value, locale);
}

void TMyCalcEditDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Set after the base call, which fills the option from the model; amounts stand to the right
    // whatever alignment the model gives.
    option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}

// A trial run of what setModelData does later: the result is dropped and neither the edit's text
// nor its amount changes. An editor of another type passes.
bool TMyCalcEditDelegate::CheckEditor(QWidget* Editor, QString& Error) const
{
    auto* calc = qobject_cast<TMyCalcEdit*>(Editor);
    if (!calc) return true;
    try {
        TMyCalcEdit::TextToValue(calc->text(), calc->Value(), calc->UseFormula());
        return true;
    } catch (const zk::Exception& e) {
        // The cell stays in edit so the user can mend the amount.
        Error = e.message();
        return false;
    }
}

// ---------------------------------------------------------------------------
// TEditGakuReadOnly

TEditGakuReadOnly::TEditGakuReadOnly(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Called here too, so the colour is right before the first SetValue.
    UpdateLook();
}

void TEditGakuReadOnly::SetValue(std::optional<zk::Currency> Value)
{
    FValue = Value;
    setText(Value ? TMyCalcEdit::FormatGaku(*Value, FDecimals) : QString());
    UpdateLook();
}

void TEditGakuReadOnly::SetDecimals(int Decimals)
{
    FDecimals = Decimals;
    // Goes through SetValue with the amount it already holds, which rebuilds the text in the new
    // format.
    SetValue(FValue);
}

void TEditGakuReadOnly::SetRedColor(const QColor& Color)
{
    FRedColor = Color;
    UpdateLook();
}

void TEditGakuReadOnly::SetNegativeRed(bool On)
{
    FNegativeRed = On;
    UpdateLook();
}

QColor TEditGakuReadOnly::TextColor() const
{
    return palette().color(QPalette::Text);
}

void TEditGakuReadOnly::UpdateLook()
{
    // While the program shuts down the look resources may be gone already.
    if (QCoreApplication::closingDown()) return;
    QPalette pal = palette();
    // Red needs an amount below zero; both zero and no amount take the normal colour.
    const bool negative = FNegativeRed && FValue && *FValue < zk::Currency();
    // The normal colour comes from the application's palette. This widget's own palette may still
    // hold the red of an earlier negative amount.
    pal.setColor(QPalette::Text, negative ? FRedColor : QApplication::palette().color(QPalette::WindowText));
    setPalette(pal);
}

// ---------------------------------------------------------------------------
// TCmbNenGetu

namespace {

// Entries with a month draw as "yyyy年M月"; the list itself holds "yyyy/M".
class TNenGetuItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call fills in the text from the list and has to come first, or it would
        // overwrite the text set below.
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant month = index.data(Qt::UserRole);
        // The test for a real QDate leaves out the empty item, whose data is the number 0.
        if (month.metaType() == QMetaType::fromType<QDate>() && month.toDate().isValid())
            option->text = TCmbNenGetu::NenGetuText(month.toDate());
    }
};

}  // namespace

TCmbNenGetu::TCmbNenGetu(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    // Return must not add a typed month to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(12);
    // Limits the characters but not their order: "2024/13" can be typed. Whether a text names a
    // month is left to NenGetuStrToDate.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/年月]+")), this));
    // Changes the drawing of the list alone. A chosen entry arrives in the edit as "2024/5" and
    // becomes "2024年5月" when Validate runs.
    setItemDelegate(new TNenGetuItemDelegate(this));
    view()->setMinimumWidth(100);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

QString TCmbNenGetu::NenGetuText(const QDate& Month)
{
    // The month has no leading zero: May 2024 gives "2024年5月".
    return QStringLiteral("%1年%2月").arg(Month.year()).arg(Month.month());
}

void TCmbNenGetu::FillMonths()
{
    // Read first, since filling the list changes the current text.
    const QString text = currentText();
    // Without a start month the list begins 12 / 2 = 6 months back: in May 2024 it runs from
    // "2023/11" to "2024/10".
    SetMonthListItems(this, 12, FStartMonth);
    // Opening the list must not wipe what the user typed.
    setEditText(text);
}

// Accepts a blank text as no month. A readable text is rewritten in display form, and an
// unreadable one stays as typed so the user can correct it.
bool TCmbNenGetu::Validate()
{
    const QString text = currentText().trimmed();
    if (text.isEmpty()) return true;
    try {
        setEditText(NenGetuText(NenGetuStrToDate(text)));
        return true;
    } catch (const zk::Exception&) {
        return false;
    }
}

// Gives an invalid date for a blank text and for an unreadable one alike. A caller that has to
// tell them apart asks Validate first, as TEditModComboDelegate::setModelData does.
QDate TCmbNenGetu::Month() const
{
    const QString text = currentText().trimmed();
    if (text.isEmpty()) return {};
    try {
        return NenGetuStrToDate(text);
    } catch (const zk::Exception&) {
        return {};
    }
}

void TCmbNenGetu::showPopup()
{
    // The list is built on each opening, before the base call measures and shows it, so it follows
    // today's date.
    FillMonths();
    QComboBox::showPopup();
}

void TCmbNenGetu::focusOutEvent(QFocusEvent* Event)
{
    // The result is not used: a text that names no month stays in the box, and the focus still
    // moves on.
    Validate();
    QComboBox::focusOutEvent(Event);
}

// ---------------------------------------------------------------------------
// TCmbMonth

TCmbMonth::TCmbMonth(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(12);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // The number is also the item data, so the delegate finds month 3 by its value at index 2.
    for (int m = 1; m <= 12; ++m) addItem(QString::number(m), m);
}

// Refuses a blank text and nothing else. A text such as "13" passes here, and setModelData then
// finds no item for it and writes nothing.
bool TCmbMonth::Validate(QString* Error) const
{
    if (!currentText().trimmed().isEmpty()) return true;
    if (Error) *Error = QStringLiteral("ブランクにしないでください。");
    return false;
}

// ---------------------------------------------------------------------------
// TEditModComboDelegate

TEditModComboDelegate::TEditModComboDelegate(TFactory Factory, QObject* parent)
    : TEditModCheckingDelegate(parent), FFactory(std::move(Factory)), FPrototype(FFactory ? FFactory(nullptr) : nullptr)
{
}

TEditModComboDelegate::~TEditModComboDelegate() = default;

QWidget* TEditModComboDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The factory also builds FPrototype, with a null parent, so it has to work without one.
    return FFactory ? FFactory(parent) : new QComboBox(parent);
}

void TEditModComboDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Asked before the general case because this control is a QComboBox too. Its value is a date
    // and its list stays empty until it is opened, so findData could not find the month.
    if (auto* nenGetu = qobject_cast<TCmbNenGetu*>(editor)) {
        const QDate month = index.data(Qt::EditRole).toDate();
        nenGetu->setEditText(month.isValid() ? TCmbNenGetu::NenGetuText(month) : QString());
        return;
    }
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo) return QStyledItemDelegate::setEditorData(editor, index);
    // A code that is not in the list gives -1, which leaves the combo without a selection.
    const int found = combo->findData(index.data(Qt::EditRole));
    combo->setCurrentIndex(found);
}

void TEditModComboDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* nenGetu = qobject_cast<TCmbNenGetu*>(editor)) {
        // An unreadable month keeps the model's value; Validate also brings the text into display
        // form.
        if (!nenGetu->Validate()) return;
        const QDate month = nenGetu->Month();
        // A blank text clears the cell with an invalid QVariant.
        model->setData(index, month.isValid() ? QVariant(month) : QVariant(), Qt::EditRole);
        return;
    }
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo) return QStyledItemDelegate::setModelData(editor, model, index);
    // In an editable combo the index can lag behind the text: with "3" chosen and "12" typed over
    // it, the index still points to "3". The text is then looked up and gives index 11 in a list
    // of 1 to 12.
    int found = combo->currentIndex();
    // A typed text counts when it names an item.
    if (combo->isEditable() && (found < 0 || combo->itemText(found) != combo->currentText()))
        found = combo->findText(combo->currentText().trimmed());
    // A text that matches no item leaves the model as it was.
    if (found >= 0) model->setData(index, combo->itemData(found), Qt::EditRole);
}

void TEditModComboDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Cells hold codes, and the prototype combo, which stays out of sight, turns them into text
    // and icon. Without a factory there is no prototype, and the base text stays.
    if (!FPrototype) return;
    const QVariant value = index.data(Qt::EditRole);
    if (qobject_cast<TCmbNenGetu*>(FPrototype.get())) {
        option->text = value.toDate().isValid() ? TCmbNenGetu::NenGetuText(value.toDate()) : QString();
        return;
    }
    const int found = FPrototype->findData(value);
    // A code the prototype does not list keeps the text the base call gave it.
    if (found < 0) return;
    option->text = FPrototype->itemText(found);
    const QIcon icon = FPrototype->itemIcon(found);
    if (!icon.isNull()) {
        option->icon = icon;
        // The style draws the icon only when this feature is set.
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = FPrototype->iconSize();
    }
}

bool TEditModComboDelegate::CheckEditor(QWidget* Editor, QString& Error) const
{
    if (auto* month = qobject_cast<TCmbMonth*>(Editor)) return month->Validate(&Error);
    // A text that names no month waits in the cell, without a message.
    if (auto* nenGetu = qobject_cast<TCmbNenGetu*>(Editor)) return nenGetu->Validate();
    // Other combos are not judged here, as setModelData drops a text that names no item.
    return true;
}

// ---------------------------------------------------------------------------
// TDateEditHoliday

namespace {

// The calendar of the drop-down with a row for the today button below the
// days: the drop-down is sized by the calendar's size hint, which knows
// nothing of what was added to its layout.
class TTodayCalendar : public QCalendarWidget {
public:
    using QCalendarWidget::QCalendarWidget;
    void SetButton(QPushButton* Button) { FButton = Button; }
    QSize sizeHint() const override { return withButton(QCalendarWidget::sizeHint()); }
    QSize minimumSizeHint() const override { return withButton(QCalendarWidget::minimumSizeHint()); }

private:
    QSize withButton(QSize size) const
    {
        // Adds the button's height, the layout's spacing and 2 pixels: a button 24 high with no
        // spacing makes the calendar 26 taller.
        if (FButton) size.rheight() += FButton->sizeHint().height() + (layout() ? layout()->spacing() : 0) + 2;
        return size;
    }
    // Null until SetButton is called, and the size hints are then the calendar's own. The button
    // is a child of the calendar, which deletes it.
    QPushButton* FButton = nullptr;
};

}  // namespace

TDateEditHoliday::TDateEditHoliday(QWidget* parent) : QDateEdit(parent), FToday(nullptr)
{
    // Has to come before setCalendarWidget, which Qt refuses while the calendar popup is off.
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    setAttribute(Qt::WA_InputMethodEnabled, false);
    auto* calendar = new TTodayCalendar(this);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setCalendarWidget(calendar);
    setDate(QDate::currentDate());
    calendar->setFirstDayOfWeek(Qt::Sunday);
    // The widget's own weekend colours would paint every Saturday red; the
    // days are coloured here instead.
    QTextCharFormat plain;
    plain.setForeground(calendar->palette().color(QPalette::Text));
    calendar->setWeekdayTextFormat(Qt::Saturday, plain);
    calendar->setWeekdayTextFormat(Qt::Sunday, plain);
    // Just the month on show is coloured, so each turn of the page colours again.
    connect(calendar, &QCalendarWidget::currentPageChanged, this, &TDateEditHoliday::ColourMonth);
    // The drop-down's one button: today, chosen as if clicked in the calendar
    // (which closes the drop-down and takes the date).
    FToday = new QPushButton(QStringLiteral("今日"), calendar);
    // Without a focus policy the button leaves the keyboard with the calendar when it is clicked.
    FToday->setFocusPolicy(Qt::NoFocus);
    // The button is placed below the days only if the calendar's layout is a box layout; the cast
    // guards the insertion.
    if (auto* layout = qobject_cast<QBoxLayout*>(calendar->layout())) layout->addWidget(FToday, 0, Qt::AlignRight);
    calendar->SetButton(FToday);
    connect(FToday, &QPushButton::clicked, this, [this] {
        // Read at the click and not at construction, so a form left open past midnight still gives
        // the right day.
        const QDate today = QDate::currentDate();
        calendarWidget()->setSelectedDate(today);
        setDate(today);
        emit calendarWidget()->activated(today);
    });
    // The month already shown sends no page change, so it is coloured directly.
    ColourMonth(date().year(), date().month());
}

// A public holiday or a Sunday is tested before Saturday, so a holiday that falls on a Saturday
// takes the holiday colour. Entries of HoliDayDic without hdPublic do not count, and an entry may
// be null.
QColor TDateEditHoliday::DayColor(const QDate& Day, const QColor& Normal, const TEditModColors& Colors)
{
    const auto found = HoliDayDic.constFind(Day);
    const bool publicHoliday =
        found != HoliDayDic.constEnd() && found.value() && found.value()->HoliDayType.Contains(hdPublic);
    if (publicHoliday || Day.dayOfWeek() == Qt::Sunday) return Colors.Holiday;
    if (Day.dayOfWeek() == Qt::Saturday) return Colors.Saturday;
    return Normal;
}

void TDateEditHoliday::SetColors(const TEditModColors& Colors)
{
    FColors = Colors;
    const QCalendarWidget* calendar = calendarWidget();
    // Colours the page on show at once; the others get the new colours when they are turned to.
    ColourMonth(calendar->yearShown(), calendar->monthShown());
}

void TDateEditHoliday::ColourMonth(int Year, int Month)
{
    QCalendarWidget* calendar = calendarWidget();
    // Days of the neighbouring months are greyed by the calendar and left so.
    calendar->setDateTextFormat(QDate(), QTextCharFormat());
    const QColor normal = calendar->palette().color(QPalette::Text);
    const QDate first(Year, Month, 1);
    // Ends when the next day falls in another month, so the month's length need not be known:
    // February 2024 stops after the 29th.
    for (QDate day = first; day.month() == Month; day = day.addDays(1)) {
        const QColor color = DayColor(day, normal, FColors);
        // An ordinary day needs no format of its own; the weekday format already paints it so.
        if (color == normal) continue;
        QTextCharFormat format;
        format.setForeground(color);
        calendar->setDateTextFormat(day, format);
    }
}

// ---------------------------------------------------------------------------
// THimokuTreePicker

THimokuTreePicker::THimokuTreePicker(QWidget* parent)
    : QWidget(parent), FPopup(new QFrame(this, Qt::Popup)), FTree(new QTreeWidget(FPopup))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    FPopup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(FPopup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTree);
    FTree->setHeaderHidden(true);
    FTree->setIconSize(QSize(16, 16));
    FTree->setFrameShape(QFrame::NoFrame);
    // A mouse click comes through itemClicked, the Enter key through itemActivated.
    connect(FTree, &QTreeWidget::itemClicked, this, &THimokuTreePicker::Pick);
    connect(FTree, &QTreeWidget::itemActivated, this, &THimokuTreePicker::Pick);
    // Group pictures follow their open state.
    auto refresh = [this](QTreeWidgetItem* item) { UpdateIcon(item, item == Selected()); };
    connect(FTree, &QTreeWidget::itemExpanded, this, refresh);
    connect(FTree, &QTreeWidget::itemCollapsed, this, refresh);
}

THimokuTreePicker::~THimokuTreePicker() = default;

QTreeWidgetItem* THimokuTreePicker::Selected() const
{
    // A persistent index turns invalid when its entry is deleted. After the tree is cleared this
    // gives null and not a pointer to a deleted entry.
    return FSelected.isValid() ? FTree->itemFromIndex(FSelected) : nullptr;
}

void THimokuTreePicker::SetSelected(QTreeWidgetItem* Item)
{
    // The old entry gets its unselected picture while FSelected still leads to it.
    if (QTreeWidgetItem* old = Selected()) UpdateIcon(old, false);
    FSelected = Item ? QPersistentModelIndex(FTree->indexFromItem(Item)) : QPersistentModelIndex();
    if (Item) UpdateIcon(Item, true);
    FTree->setCurrentItem(Item);
    update();
    // Sent on each call, also when the same entry is set again or the selection is taken away.
    emit SelectionChanged();
}

QString THimokuTreePicker::Text() const
{
    const QTreeWidgetItem* item = Selected();
    return item ? item->text(0) : QString();
}

void THimokuTreePicker::UpdateIcon(QTreeWidgetItem* Item, bool Selected)
{
    if (!Item) return;
    // The node's address was stored when the entry was made and is used again at each selection,
    // opening or closing. The category tree has to live as long as the entries made from it. The
    // entry for everything has no node and gets type -1.
    const QVariant node = Item->data(0, NodeRole);
    const PHimokuData h =
        node.isValid() ? HimokuOf(reinterpret_cast<const TNode*>(node.value<quintptr>())) : nullptr;
    const int index = IconIndex(h ? h->NodeType : -1, Item->isExpanded(), Selected);
    Item->setData(0, IconRole, index);
    Item->setIcon(0, EditModHimokuIcon(index));
}

void THimokuTreePicker::Pick(QTreeWidgetItem* Item)
{
    if (!Item) return;
    // The selection, and with it SelectionChanged, comes before the list closes.
    SetSelected(Item);
    HidePopup();
}

void THimokuTreePicker::ShowPopup()
{
    // A widget without a screen falls back on an assumed size.
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const int width = std::max(this->width(), 240);
    // As tall as the open entries need, within half the screen.
    int rows = 0;
    // Counts the rows that can be seen: the children of a closed group are left out.
    std::function<void(QTreeWidgetItem*)> count = [&](QTreeWidgetItem* item) {
        ++rows;
        if (item->isExpanded())
            for (int i = 0; i < item->childCount(); ++i) count(item->child(i));
    };
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) count(FTree->topLevelItem(i));
    // The row hint is -1 in an empty tree, so the font's height serves as the lower bound.
    const int rowHeight = std::max(FTree->sizeHintForRow(0), fontMetrics().height() + 2);
    // With rows of 20, a frame of 1 and 1000 pixels of screen, 10 rows give 206 and 40 rows stop
    // at 480. The inner maximum keeps the upper bound from falling below 60, as std::clamp needs
    // its bounds in order.
    const int height = std::clamp(rows * rowHeight + 2 * FPopup->frameWidth() + 4, 60,
                                  std::max(60, std::min(480, available.height() / 2)));
    QPoint at = mapToGlobal(QPoint(0, this->height()));
    // Without room below, the list opens above the picker.
    if (at.y() + height > available.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - height);
    // On a screen narrower than the list the right-hand bound would lie left of the left-hand one;
    // the maximum prevents that and the list starts at the left edge.
    at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() - width)));
    FPopup->setGeometry(QRect(at, QSize(width, height)));
    FPopup->show();
    if (QTreeWidgetItem* item = Selected()) FTree->scrollToItem(item);
    // The tree takes the keyboard, so the arrow keys move through the entries straight away.
    FTree->setFocus(Qt::PopupFocusReason);
}

void THimokuTreePicker::HidePopup()
{
    FPopup->hide();
}

bool THimokuTreePicker::PopupVisible() const
{
    return FPopup->isVisible();
}

namespace {

// Shared by sizeHint and paintEvent, so the size is worked out for the same combo face that is
// drawn.
void initFace(const QWidget* Picker, const QTreeWidgetItem* Item, QStyleOptionComboBox& Option)
{
    Option.initFrom(Picker);
    Option.editable = false;
    Option.frame = true;
    Option.subControls = QStyle::SC_All;
    Option.currentText = Item ? Item->text(0) : QString();
    Option.currentIcon = Item ? Item->icon(0) : QIcon();
    Option.iconSize = QSize(16, 16);
}

}  // namespace

QSize THimokuTreePicker::sizeHint() const
{
    QStyleOptionComboBox option;
    initFace(this, Selected(), option);
    const QFontMetrics fm = fontMetrics();
    // Measured from a sample name, with 16 for the icon and 6 for the gap, and not from the
    // selection, so the picker keeps its width when the choice changes.
    const QSize contents(fm.horizontalAdvance(QStringLiteral("水道、光熱費など")) + 16 + 6,
                         std::max(fm.height(), 16));
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this);
}

QSize THimokuTreePicker::minimumSizeHint() const
{
    return sizeHint();
}

void THimokuTreePicker::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initFace(this, Selected(), option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void THimokuTreePicker::mousePressEvent(QMouseEvent* Event)
{
    // The base class ignores the press, which lets it reach the parent.
    if (Event->button() != Qt::LeftButton) return QWidget::mousePressEvent(Event);
    if (PopupVisible())
        HidePopup();
    else
        ShowPopup();
}

void THimokuTreePicker::keyPressEvent(QKeyEvent* Event)
{
    // The keys that open an ordinary combo: F4, Space, and Alt with an up or down arrow. Other
    // keys go to the base class.
    const bool open = Event->key() == Qt::Key_F4 || Event->key() == Qt::Key_Space ||
                      ((Event->key() == Qt::Key_Down || Event->key() == Qt::Key_Up) &&
                       (Event->modifiers() & Qt::AltModifier));
    if (open) return ShowPopup();
    QWidget::keyPressEvent(Event);
}

// Expanded decides for the groups 20, 40 and 50, Selected for 60 alone. An open 50 gives 1 and a
// selected 60 gives 3; an unknown type, such as -1 for an entry without a node, gives 6.
int THimokuTreePicker::IconIndex(int NodeType, bool Expanded, bool Selected)
{
    switch (NodeType) {
    case 20:
    case 40:
        return Expanded ? 6 : 5;
    case 50:
        return Expanded ? 1 : 0;
    case 60:
        return Selected ? 3 : 2;
    default:
        return 6;
    }
}

// ---------------------------------------------------------------------------
// TEditMod

// ---- TEditModCodeNameModel

void TEditModCodeNameModel::SetRows(TRows Rows)
{
    // The reset signals enclose the change of rows. CreateLookupCombo depends on that: it notes
    // the chosen code before the change and looks it up again after it.
    beginResetModel();
    FRows = std::move(Rows);
    endResetModel();
}

int TEditModCodeNameModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: an entry has no children.
    return parent.isValid() ? 0 : int(FRows.size());
}

QVariant TEditModCodeNameModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(FRows.size())) return {};
    const auto& [code, name] = FRows[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole) return name;
    // Qt's itemData, currentData and findData read this role by default, so the code is found
    // without naming a role.
    if (role == Qt::UserRole) return code;
    return {};
}

// ---- TEditMod

TEditMod* TEditMod::s_instance = nullptr;

TEditMod::TEditMod(TEditModSources Sources, QObject* parent)
    : QObject(parent),
      FSources(std::move(Sources)),
      FCredit(new TEditModCodeNameModel(this)),
      FHimokuAll(new TEditModCodeNameModel(this))
{
    // The first object becomes the shared one, and later ones leave it in place.
    if (!s_instance) s_instance = this;
}

TEditMod::~TEditMod()
{
    // An object that is not the shared one must not clear the pointer when it goes.
    if (s_instance == this) s_instance = nullptr;
}

void TEditMod::SetFormat(int CurrencyDecimals)
{
    // Two forms exist, with two decimals or none: 2 stays 2, and 1 or 3 becomes 0.
    const int decimals = CurrencyDecimals == 2 ? 2 : 0;
    // No signal without a change, since each connected edit rebuilds its text when it hears one.
    if (decimals == FGakuDecimals) return;
    FGakuDecimals = decimals;
    emit FormatChanged(decimals);
}

void TEditMod::SetColors(const TEditModColors& Colors)
{
    FColors = Colors;
    // Sent even when the colours are the same; controls made earlier repaint from it.
    emit ColorsChanged(Colors);
}

// Lets the fill functions take a combo or the tool-bar action that holds one. Anything else gives
// null, and the callers then do nothing.
QComboBox* TEditMod::ComboOf(QObject* Control)
{
    if (auto* combo = qobject_cast<QComboBox*>(Control)) return combo;
    // A tool-bar item (QToolBar::addWidget): the widget it shows.
    if (auto* action = qobject_cast<QWidgetAction*>(Control)) {
        if (auto* combo = qobject_cast<QComboBox*>(action->defaultWidget())) return combo;
    }
    return nullptr;
}

void TEditMod::FillComboFromSql(QObject* Control, const QString& Sql, bool WithAll)
{
    QComboBox* Combo = ComboOf(Control);
    if (!Combo) return;
    TWaitCursor wait;
    // The query runs first: when it fails the old list stays as it was.
    const auto rows = FSources.RunCodeNameSql ? FSources.RunCodeNameSql(Sql)
                                              : std::vector<std::pair<int, QString>>{};
    // Text and index are read before clear(), which loses both.
    const QString oldText = Combo->currentText();
    const int oldIndex = Combo->currentIndex();
    // Listeners hear nothing of the emptied list or of the selection set below; a caller that
    // needs to react does so itself.
    const QSignalBlocker block(Combo);
    Combo->clear();
    if (WithAll) Combo->addItem(AllText.toString(), 0);
    // Rows without a name are left out, so an item's position can differ from its row in the
    // query.
    for (const auto& [code, name] : rows)
        if (!name.isEmpty()) Combo->addItem(name, code);
    if (!Combo->isEditable()) {
        // The position is kept, not the code. Index 3 stays in a list of 5 items and falls back to
        // 0 in one of 3.
        Combo->setCurrentIndex(oldIndex > 0 && oldIndex < Combo->count() ? oldIndex : 0);
    } else {
        // An editable combo gets the user's text back, whether or not the new list holds it.
        Combo->setEditText(oldText);
    }
}

void TEditMod::SetHimokuCombo(QObject* Combo, THimokuListType ListType, TSyuSiIdo SyuSiIdo, bool WithAll,
                              TKariKasi Kari, bool TokubetuShou)
{
    // Without a function that makes the query the combo keeps the list it has.
    if (!FSources.MakeHimokuSql) return;
    FillComboFromSql(Combo, FSources.MakeHimokuSql(ListType, SyuSiIdo, Kari, TokubetuShou), WithAll);
}

void TEditMod::SetCreditCombo(QObject* Combo, bool WithAll, bool TokubetuShou)
{
    SetHimokuCombo(Combo, hlCredit, ssKouza, WithAll, kkNon, TokubetuShou);
}

void TEditMod::SetHinmeiCombo(QObject* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode)
{
    if (!FSources.MakeHinmeiSql) return;
    FillComboFromSql(Combo, FSources.MakeHinmeiSql(Bunrui, HimokuCode), WithAll);
}

void TEditMod::SetShopCombo(QObject* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode)
{
    if (!FSources.MakeShopSql) return;
    FillComboFromSql(Combo, FSources.MakeShopSql(Bunrui, HimokuCode), WithAll);
}

void TEditMod::SetPersonCombo(QObject* Combo, bool WithAll)
{
    if (!FSources.MakePersonSql) return;
    FillComboFromSql(Combo, FSources.MakePersonSql(), WithAll);
}

void TEditMod::FillLookupFromSql(TEditModCodeNameModel* List, const QString& Sql, bool WithAll)
{
    if (!List) return;
    TWaitCursor wait;
    const auto rows = FSources.RunCodeNameSql ? FSources.RunCodeNameSql(Sql)
                                              : std::vector<std::pair<int, QString>>{};
    TEditModCodeNameModel::TRows list;
    list.reserve(rows.size() + 1);
    // The first row is there in either case, with code 0 and the text for everything or a blank,
    // so a user can go back to no choice. Rows without a name stay in, unlike in FillComboFromSql.
    list.emplace_back(0, WithAll ? AllText.toString() : QString());
    list.insert(list.end(), rows.begin(), rows.end());
    // The rows are put together first and handed over in one step, so the combos on this list go
    // through a single reset.
    List->SetRows(std::move(list));
}

void TEditMod::FillLookupFromSql(QObject* Control, const QString& Sql, bool WithAll)
{
    QComboBox* Combo = ComboOf(Control);
    if (!Combo) return;
    // A combo over a shared list refills that list, for everyone who shows it.
    if (auto* shared = qobject_cast<TEditModCodeNameModel*>(Combo->model())) {
        FillLookupFromSql(shared, Sql, WithAll);
    } else {
        TWaitCursor wait;
        const auto rows = FSources.RunCodeNameSql ? FSources.RunCodeNameSql(Sql)
                                                  : std::vector<std::pair<int, QString>>{};
        // Covers the refill alone; the selection at the end is outside it.
        const QSignalBlocker block(Combo);
        Combo->clear();
        Combo->addItem(WithAll ? AllText.toString() : QString(), 0);
        for (const auto& [code, name] : rows) Combo->addItem(name, code);
    }
    // Set after the fill and before the width is fitted, which compares the two counts: 45 rows
    // show 30, and an empty list still gets 1.
    Combo->setMaxVisibleItems(std::clamp(Combo->count(), 1, 30));
    FitDropDownWidth(Combo);
    // On a shared list this combo goes to the first entry, while the others keep their code
    // through the handler in CreateLookupCombo.
    SetFirstSelect(Combo);
}

void TEditMod::SetHinmeiLookupCombo(QObject* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode)
{
    if (FSources.MakeHinmeiSql) FillLookupFromSql(Combo, FSources.MakeHinmeiSql(Bunrui, HimokuCode), WithAll);
}

void TEditMod::SetShopLookupCombo(QObject* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode)
{
    if (FSources.MakeShopSql) FillLookupFromSql(Combo, FSources.MakeShopSql(Bunrui, HimokuCode), WithAll);
}

void TEditMod::SetPersonLookupCombo(QObject* Combo, bool WithAll)
{
    if (FSources.MakePersonSql) FillLookupFromSql(Combo, FSources.MakePersonSql(), WithAll);
}

// Refills the list itself, without a combo at hand; combos made on it by CreateLookupCombo adjust
// themselves.
void TEditMod::SetHinmeiLookupList(TEditModCodeNameModel* List, THimokuBunrui Bunrui, bool WithAll, int HimokuCode)
{
    if (FSources.MakeHinmeiSql) FillLookupFromSql(List, FSources.MakeHinmeiSql(Bunrui, HimokuCode), WithAll);
}

void TEditMod::SetShopLookupList(TEditModCodeNameModel* List, THimokuBunrui Bunrui, bool WithAll, int HimokuCode)
{
    if (FSources.MakeShopSql) FillLookupFromSql(List, FSources.MakeShopSql(Bunrui, HimokuCode), WithAll);
}

void TEditMod::SetPersonLookupList(TEditModCodeNameModel* List, bool WithAll)
{
    if (FSources.MakePersonSql) FillLookupFromSql(List, FSources.MakePersonSql(), WithAll);
}

TEditModCodeNameModel* TEditMod::NewLookupList()
{
    // The list belongs to this object and lives until it goes, so the combos on it have to
    // tolerate sharing it.
    return new TEditModCodeNameModel(this);
}

QComboBox* TEditMod::CreateLookupCombo(QWidget* Parent, TEditModCodeNameModel* List)
{
    auto* combo = new QComboBox(Parent);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    if (!List) return combo;
    // Comes before the connections below. Qt calls slots in the order of connection, so the combo
    // has finished its own reset when the code is chosen again.
    combo->setModel(List);
    combo->setMaxVisibleItems(std::clamp(List->rowCount(), 1, 30));
    // A refill resets the list; the code chosen before is chosen again.
    auto chosen = std::make_shared<QVariant>();
    // The last moment at which the old code can be read. Both handlers share the noted value, and
    // both connections end with the combo.
    QObject::connect(List, &QAbstractItemModel::modelAboutToBeReset, combo,
                     [combo, chosen] { *chosen = combo->currentData(); });
    QObject::connect(List, &QAbstractItemModel::modelReset, combo, [combo, chosen, List] {
        // A code is looked for, not a position: code 7 stays chosen when the refill moves it from
        // row 2 to row 5.
        const int found = chosen->isValid() ? combo->findData(*chosen) : -1;
        // When the code is gone the first entry is chosen, or none in an empty list.
        combo->setCurrentIndex(found >= 0 ? found : (combo->count() > 0 ? 0 : -1));
        combo->setMaxVisibleItems(std::clamp(List->rowCount(), 1, 30));
        FitDropDownWidth(combo);
    });
    FitDropDownWidth(combo);
    return combo;
}

void TEditMod::SetDataSet(const std::vector<TEditModHimokuRow>& HimokuRows)
{
    std::vector<std::pair<int, QString>> credit;
    std::vector<std::pair<int, QString>> all;
    for (const auto& row : HimokuRows) {
        all.emplace_back(row.Code, row.Name);
        // The short list offers visible, undeleted credit rows that are not system ones. The full
        // list holds the rest as well, so a cell with the code of a hidden or deleted row still
        // finds its name.
        if (row.Bunrui == CreditBunrui && !row.System && row.Visible && !row.Deleted)
            credit.emplace_back(row.Code, row.Name);
    }
    const auto byCode = [](const auto& l, const auto& r) { return l.first < r.first; };
    // Stable, so rows with equal codes keep the order they came in: codes 3, 1, 3 become 1, 3, 3
    // with the first 3 still in front.
    std::stable_sort(credit.begin(), credit.end(), byCode);
    std::stable_sort(all.begin(), all.end(), byCode);
    FCredit->SetRows(std::move(credit));
    FHimokuAll->SetRows(std::move(all));
}

QComboBox* TEditMod::CreateCmbCredit(QWidget* Parent) const
{
    // The combo shows the shared list, so a later SetDataSet reaches it without a new combo.
    return CreateLookupCombo(Parent, FCredit);
}

QComboBox* TEditMod::CreateCmbHimokuAll(QWidget* Parent) const
{
    return CreateLookupCombo(Parent, FHimokuAll);
}

QComboBox* TEditMod::CreateCmbMark(QWidget* Parent)
{
    auto* combo = new QComboBox(Parent);
    const QStringView names[] = {u"覚書", u"情報", u"注意", u"重要"};
    // The number serves as position, icon index and code, so the order of the names is part of the
    // stored meaning.
    for (int i = 0; i < 4; ++i) combo->addItem(EditModMarkIcon(i), names[i].toString(), i);
    return combo;
}

QComboBox* TEditMod::CreateCmbGetuoKoyomi(QWidget* Parent)
{
    auto* combo = new QComboBox(Parent);
    combo->addItem(QStringLiteral("暦月"));
    combo->addItem(QStringLiteral("月度"));
    return combo;
}

QLineEdit* TEditMod::CreateEdBikou(QWidget* Parent)
{
    auto* edit = new QLineEdit(Parent);
    edit->setMaxLength(40);
    edit->setAttribute(Qt::WA_InputMethodEnabled, true);
    return edit;
}

void TEditMod::SetFirstSelect(QObject* Control)
{
    QComboBox* Combo = ComboOf(Control);
    // An empty combo is left alone.
    if (Combo && Combo->count() > 0) Combo->setCurrentIndex(0);
}

QWidget* TEditMod::FocusNextControl(QWidget* Form, QWidget* Control, bool Forward, bool TabStopsOnly)
{
    if (!Form) return nullptr;
    std::vector<QWidget*> order;
    // The focus chain is a ring that leads back to the form, where the walk ends. Widgets that
    // belong to another window are left out of the order.
    for (QWidget* w = Form->nextInFocusChain(); w && w != Form; w = w->nextInFocusChain())
        if (Form->isAncestorOf(w)) order.push_back(w);
    if (order.empty()) return nullptr;
    const int n = int(order.size());
    // An inner editor (a combo's line edit) stands at its owner's place.
    int start = -1;
    // Climbs from the control to the first ancestor that stands in the order.
    for (QWidget* w = Control; w && w != Form && start < 0; w = w->parentWidget()) {
        const auto it = std::find(order.begin(), order.end(), w);
        if (it != order.end()) start = int(it - order.begin());
    }
    // A control outside the form counts as standing just before the first step. With 5 widgets,
    // forward starts at 4 and tries 0 first, backward starts at 0 and tries 4 first.
    if (start < 0) start = Forward ? n - 1 : 0;
    const int step = Forward ? 1 : -1;
    // Runs to n, so the starting control itself is tried last, when nothing else will do.
    for (int k = 1; k <= n; ++k) {
        // The remainder of a negative number is negative in C++, hence the added n: from 0 one
        // step back with 5 widgets, -1 becomes 4.
        QWidget* w = order[size_t(((start + step * k) % n + n) % n)];
        // A widget with a focus proxy hands the focus on and is no stop of its own. In a form that
        // is not yet shown no child is visible, so visibility is not asked for there.
        const bool canFocus = w->isEnabled() && w->focusPolicy() != Qt::NoFocus && !w->focusProxy() &&
                              (w->isVisible() || !Form->isVisible());
        if (!canFocus) continue;
        // Either the widget takes the Tab key, at whatever depth, or it has to be a direct child
        // of the form.
        if (TabStopsOnly ? (w->focusPolicy() & Qt::TabFocus) == 0 : w->parentWidget() != Form) continue;
        SetFocusIfShowing(w, Forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // The widget found is returned even if it could not be focused, as in a form not yet
        // shown.
        return w;
    }
    return nullptr;
}

// Gives the code behind the choice, with 0 for everything or no choice and -1 when the control or
// its text has no code. Callers must keep the two apart.
int TEditMod::GetComboCode(QObject* Control, int ListKind) const
{
    // A tool-bar action is replaced by the picker it shows; ComboOf does the same for combos
    // further down.
    if (auto* action = qobject_cast<QWidgetAction*>(Control)) {
        if (auto* picker = qobject_cast<THimokuTreePicker*>(action->defaultWidget())) Control = picker;
    }
    if (auto* picker = qobject_cast<THimokuTreePicker*>(Control)) {
        if (QTreeWidgetItem* item = picker->Selected()) return item->data(0, Qt::UserRole).toInt();
        // Without a selection the text is empty, which counts as code 0.
        const QString text = picker->Text();
        return text.isEmpty() || text == AllText ? 0 : -1;
    }
    QComboBox* combo = ComboOf(Control);
    if (!combo) return -1;
    const int index = combo->currentIndex();
    // The index counts only while the text still agrees with it, since the user may have typed
    // another name over the choice.
    if (index >= 0 && combo->currentText() == combo->itemText(index)) {
        bool ok = false;
        const int code = combo->itemData(index).toInt(&ok);
        // An item whose data is no number has no code.
        return ok ? code : -1;
    }
    // A typed name is looked up in the list that ListKind names.
    return FSources.CodeOfName ? FSources.CodeOfName(ListKind, combo->currentText()) : -1;
}

// Adds the node's children below Parent and goes down through them. SelectNode ends as the entry
// with the wanted code, CanSelectNode as the first that may be chosen; the caller starts both as
// null.
void TEditMod::SetTreeViewComboAddNode(THimokuTreePicker* Picker, TSyuSiIdo SyuSiIdo, QTreeWidgetItem* Parent,
                                       const TNode* Node, int SelectHimokuCode, QTreeWidgetItem*& SelectNode,
                                       QTreeWidgetItem*& CanSelectNode, TBunrui1Set Bu1Set)
{
    if (!Picker || !Node) return;
    if (Parent) THimokuTreePicker::UpdateIcon(Parent, false);
    const bool tokubetuShow = CommonState().TokubetuShow();
    for (const TNode* child : Node->ChildList()) {
        const PHimokuData h = HimokuOf(child);
        if (!h) continue;
        // A group without children is left out at once. One whose children are filtered away is
        // found out further down, after the recursion.
        if (h->NodeType != 60 && child->ChildCount() == 0) continue;
        // An empty set means no filter.
        if (!Bu1Set.IsEmpty() && !Bu1Set.Contains(h->Bunrui1)) continue;
        if (!h->Visible) continue;
        if (h->Tokubetu && !tokubetuShow) continue;
        auto* item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(Picker->Tree());
        item->setText(0, h->DataName);
        item->setData(0, Qt::UserRole, h->Code);
        item->setData(0, THimokuTreePicker::NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(child)));
        // An entry can open only once it has a child, so the parent is opened here and not when it
        // is made.
        if (Parent) Parent->setExpanded(true);
        // For ssKouza just type 60 can be chosen, otherwise 50 as well. Entries that can be chosen
        // are not deleted below, so SelectNode and CanSelectNode do not point to a deleted one.
        const bool selectable = SyuSiIdo == ssKouza ? h->NodeType == 60 : (h->NodeType == 50 || h->NodeType == 60);
        if (selectable && h->Code == SelectHimokuCode) SelectNode = item;
        if (selectable && !CanSelectNode) CanSelectNode = item;
        SetTreeViewComboAddNode(Picker, SyuSiIdo, item, child, SelectHimokuCode, SelectNode, CanSelectNode, Bu1Set);
        // After the recursion, which may have opened the entry; the picture depends on that.
        THimokuTreePicker::UpdateIcon(item, false);
        // A group whose members were all left out would be an empty, unusable
        // entry; it goes again.
        if (!selectable && item->childCount() == 0) delete item;
    }
    if (Parent) THimokuTreePicker::UpdateIcon(Parent, false);
}

void TEditMod::SetTreeCombo(THimokuTreePicker* Picker, TSyuSiIdo SyuSiIdo, TBunrui1Set Bu1Set, bool WithAll,
                            const TTree* Tree) const
{
    if (!Picker) return;
    if (!Tree) Tree = MainHimokuTree.get();
    // Read before the entries go, so the same code can be chosen again in the new tree.
    const int oldCode = GetComboCode(Picker, lkHimoku);
    // One repaint for the whole rebuild.
    Picker->Tree()->setUpdatesEnabled(false);
    // Takes the selection away while the old entries exist. It still reads the old entry's node,
    // and listeners hear SelectionChanged once for no choice before they hear of the new one.
    Picker->SetSelected(nullptr);
    Picker->Tree()->clear();
    QTreeWidgetItem* all = nullptr;
    if (WithAll) {
        all = new QTreeWidgetItem(Picker->Tree());
        all->setText(0, AllText.toString());
        // Code 0, and no node. The categories hang below this entry.
        all->setData(0, Qt::UserRole, 0);
        THimokuTreePicker::UpdateIcon(all, false);
    }
    QTreeWidgetItem* select = nullptr;
    QTreeWidgetItem* canSelect = nullptr;
    if (Tree && Tree->TopNode())
        SetTreeViewComboAddNode(Picker, SyuSiIdo, all, Tree->TopNode(), oldCode, select, canSelect, Bu1Set);
    // A node with code 0 might match an old code of 0, so only a real code counts; otherwise the
    // entry for everything is chosen. Without that entry the picker stays without a choice.
    if (select && oldCode > 0)
        Picker->SetSelected(select);
    else if (all)
        Picker->SetSelected(all);
    Picker->Tree()->setUpdatesEnabled(true);
}

bool TEditMod::SelectTreeViewNode(THimokuTreePicker* Picker, const QString& Name)
{
    if (!Picker) return false;
    // The entries are listed first, parents before children, so both searches run in the order the
    // user sees.
    std::vector<QTreeWidgetItem*> order;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        order.push_back(item);
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
    };
    for (int i = 0; i < Picker->Tree()->topLevelItemCount(); ++i) walk(Picker->Tree()->topLevelItem(i));
    QTreeWidgetItem* hit = nullptr;
    // An exact name anywhere beats a partial one further up: with "食費雑費" above "食費", a search for
    // "食費" chooses the second. The partial search follows when no name is equal.
    for (auto* item : order)
        if (item->text(0).trimmed() == Name) { hit = item; break; }
    if (!hit)
        for (auto* item : order)
            if (item->text(0).contains(Name)) { hit = item; break; }
    // Without a hit the old selection is taken away.
    Picker->SetSelected(hit);
    return hit != nullptr;
}

void TEditMod::SetComboItem(QComboBox* Combo, const std::vector<TPayKind>& Kinds)
{
    // Adds to what the combo holds, in the order given. Kinds beyond PayKindLast have no place in
    // the name table and are passed over.
    for (const TPayKind kind : Kinds)
        if (kind <= PayKindLast) Combo->addItem(PayKindName[kind].toString(), int(kind));
}

TMyCalcEdit* TEditMod::CreateCalcGaku(QWidget* Parent) const
{
    auto* edit = new TMyCalcEdit(Parent);
    edit->SetDecimals(FGakuDecimals);
    // The edit starts with the current decimals above and follows later changes from here; the
    // connection ends when the edit is deleted.
    connect(this, &TEditMod::FormatChanged, edit, &TMyCalcEdit::SetDecimals);
    return edit;
}

TMyCalcEdit* TEditMod::CreateCalcGakuReadOnly(QWidget* Parent) const
{
    TMyCalcEdit* edit = CreateCalcGaku(Parent);
    edit->setReadOnly(true);
    return edit;
}

TEditGakuReadOnly* TEditMod::CreateEditGakuReadOnly(QWidget* Parent) const
{
    auto* edit = new TEditGakuReadOnly(Parent);
    edit->SetDecimals(FGakuDecimals);
    edit->SetRedColor(FColors.RedFont);
    connect(this, &TEditMod::FormatChanged, edit, &TEditGakuReadOnly::SetDecimals);
    // Goes through a lambda because the edit wants a single colour out of the set.
    connect(this, &TEditMod::ColorsChanged, edit, [edit](const TEditModColors& c) { edit->SetRedColor(c.RedFont); });
    return edit;
}

TEditGakuReadOnly* TEditMod::CreateCurrencyEditReadOnly(QWidget* Parent) const
{
    TEditGakuReadOnly* edit = CreateEditGakuReadOnly(Parent);
    edit->SetNegativeRed(false);
    return edit;
}

TDateEditHoliday* TEditMod::CreateDateEdit(QWidget* Parent) const
{
    auto* edit = new TDateEditHoliday(Parent);
    edit->SetColors(FColors);
    connect(this, &TEditMod::ColorsChanged, edit, &TDateEditHoliday::SetColors);
    return edit;
}

TNumberEdit* TEditMod::CreateCalcQuantity(QWidget* Parent)
{
    auto* edit = new TNumberEdit(Parent);
    edit->SetPrecision(8);
    return edit;
}

TNumberEdit* TEditMod::CreateCalcTax(QWidget* Parent)
{
    auto* edit = new TNumberEdit(Parent);
    edit->SetPrecision(3);
    edit->SetDecimals(0);
    edit->SetMinValue(0);
    return edit;
}

TNumberEdit* TEditMod::CreateCeTax(QWidget* Parent)
{
    auto* edit = new TNumberEdit(Parent);
    // Three characters limit the typing and 999 limits the value.
    edit->setMaxLength(3);
    edit->SetMinValue(0);
    edit->SetMaxValue(999);
    return edit;
}

TNumberEdit* TEditMod::CreateCeQuantity(QWidget* Parent)
{
    return new TNumberEdit(Parent);
}

QPlainTextEdit* TEditMod::CreateMemo(QWidget* Parent)
{
    auto* memo = new QPlainTextEdit(Parent);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setAttribute(Qt::WA_InputMethodEnabled, true);
    return memo;
}

QPlainTextEdit* TEditMod::CreateMemoNoSS(QWidget* Parent)
{
    auto* memo = new QPlainTextEdit(Parent);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setAttribute(Qt::WA_InputMethodEnabled, true);
    return memo;
}

QPlainTextEdit* TEditMod::CreateMemoReadOnly(QWidget* Parent)
{
    auto* memo = new QPlainTextEdit(Parent);
    memo->setReadOnly(true);
    return memo;
}

TRichEditBox* TEditMod::CreateRitchEdit(QWidget* Parent)
{
    return new TRichEditBox(Parent);
}

TEditModImage* TEditMod::CreateThumnailImage(QWidget* Parent)
{
    auto* image = new TEditModImage(Parent);
    image->SetCaption(QStringLiteral("画像を貼り付けます。"));
    image->SetStretch(false);
    return image;
}

TEditModImage* TEditMod::CreateImage(QWidget* Parent)
{
    auto* image = new TEditModImage(Parent);
    image->SetStretch(true);
    return image;
}

const TCheckValues& TEditMod::CharBooleanValues()
{
    // Built once and used by both the check box and the grid delegate, so a form and a cell read
    // the same pair of values.
    static const TCheckValues values{QVariant(1), QVariant(0)};
    return values;
}

const TCheckValues& TEditMod::InvertCheckValues()
{
    static const TCheckValues values{QVariant(false), QVariant(true)};
    return values;
}

TCheckValueBox* TEditMod::CreateCBCharBoolean(QWidget* Parent)
{
    return new TCheckValueBox(CharBooleanValues(), Parent);
}

TCheckValueBox* TEditMod::CreateCBInvertCheck(QWidget* Parent)
{
    return new TCheckValueBox(InvertCheckValues(), Parent);
}

QComboBox* TEditMod::CreateCmbYear(QWidget* Parent, int MainNendo)
{
    auto* combo = new QComboBox(Parent);
    combo->setMaxVisibleItems(12);
    // From 14 years before the given year to 5 after: 2024 lists 2010 to 2029. With 0 the current
    // year takes its place.
    SetYearComboProperties(combo, 14, 5, MainNendo);
    return combo;
}

QComboBox* TEditMod::CreateCmbGetudo(QWidget* Parent, int SimeTuki)
{
    auto* combo = new QComboBox(Parent);
    combo->setMaxVisibleItems(12);
    SetMonthComboProperties(combo, SimeTuki);
    return combo;
}

QComboBox* TEditMod::CreateCmbPayKind(QWidget* Parent) const
{
    auto* combo = new QComboBox(Parent);
    // Relies on the kinds from pkSeikyu to pkManual being consecutive and on PayKindName being
    // ordered by them.
    for (int kind = pkSeikyu; kind <= pkManual; ++kind) combo->addItem(PayKindName[kind].toString(), kind);
    combo->setMaxVisibleItems(std::min(combo->count(), 20));
    return combo;
}

QComboBox* TEditMod::CreateCmbZeiAtukai(QWidget* Parent) const
{
    auto* combo = new QComboBox(Parent);
    for (int kind = zaNon; kind <= zaSoto; ++kind) combo->addItem(ZeiAtukaiName[kind].toString(), kind);
    combo->setMaxVisibleItems(std::min(combo->count(), 20));
    return combo;
}

QComboBox* TEditMod::CreateCmbCreditPayKind(QWidget* Parent) const
{
    auto* combo = new QComboBox(Parent);
    // A chosen few of the kinds, shown in this order and not by number.
    SetComboItem(combo, {pkNon, pkNextMonth, pkBunkatu, pkManual});
    return combo;
}

namespace {

// The cell kinds of the number editors: an invalid QVariant for a blank cell.
TEditModDelegate::TKind numberKind(std::function<TNumberEdit*(QWidget*)> Create)
{
    TEditModDelegate::TKind kind;
    kind.Create = [Create](QWidget* parent) { return Create(parent); };
    kind.Load = [](QWidget* editor, const QVariant& value) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        // A null or non-numeric value opens as blank and not as 0. The cast holds because Create
        // above makes a TNumberEdit.
        static_cast<TNumberEdit*>(editor)->SetValue(ok && !value.isNull() ? std::optional<double>(v) : std::nullopt);
    };
    // Has three results: a number, an invalid QVariant for a blank text, and nullopt with a
    // message for a refused one. Blank and refused must stay apart, or an error would empty the
    // cell.
    kind.Save = [](QWidget* editor, QString& error) -> std::optional<QVariant> {
        auto* edit = static_cast<TNumberEdit*>(editor);
        try {
            const auto value = edit->TextToValue(edit->text());
            return value ? QVariant(*value) : QVariant();
        } catch (const zk::Exception& e) {
            error = e.message();
            return std::nullopt;
        }
    };
    // The cell shows what the editor would.
    auto shown = std::shared_ptr<TNumberEdit>(Create(nullptr));
    // The lambda holds an editor that is never shown, for its number format. It lives as long as a
    // copy of this function does.
    kind.Text = [shown](const QVariant& value) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        return ok && !value.isNull() ? shown->FormatNumber(v) : QString();
    };
    kind.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    return kind;
}

}  // namespace

// Builds the cell counterpart of the controls above, through the same creating functions where
// there is one, so a cell edits like a form. Several kinds capture this object, which therefore
// has to outlive the delegate.
QStyledItemDelegate* TEditMod::CreateDelegate(TEditorKind Kind, QObject* Parent) const
{
    const auto combo = [Parent](TEditModComboDelegate::TFactory factory) {
        return new TEditModComboDelegate(std::move(factory), Parent);
    };
    switch (Kind) {
    case ekCalcGaku: {
        auto* delegate = new TMyCalcEditDelegate(Parent);
        delegate->SetDecimals(FGakuDecimals);
        // The delegate formats with the new decimals at the next draw; an editor already open
        // keeps those it was made with.
        connect(this, &TEditMod::FormatChanged, delegate, &TMyCalcEditDelegate::SetDecimals);
        return delegate;
    }
    case ekCalcQuantity: return new TEditModDelegate(numberKind(&TEditMod::CreateCalcQuantity), Parent);
    case ekCalcTax: return new TEditModDelegate(numberKind(&TEditMod::CreateCalcTax), Parent);
    case ekCeTax: return new TEditModDelegate(numberKind(&TEditMod::CreateCeTax), Parent);
    case ekCeQuantity: return new TEditModDelegate(numberKind(&TEditMod::CreateCeQuantity), Parent);
    case ekDateEdit: {
        TEditModDelegate::TKind kind;
        const TEditMod* self = this;
        kind.Create = [self](QWidget* parent) { return self->CreateDateEdit(parent); };
        kind.Load = [](QWidget* editor, const QVariant& value) {
            const QDate date = value.toDate();
            // A date edit cannot be blank, so an empty cell opens on today's date, and saving it
            // writes that date.
            static_cast<TDateEditHoliday*>(editor)->setDate(date.isValid() ? date : QDate::currentDate());
        };
        kind.Save = [](QWidget* editor, QString&) -> std::optional<QVariant> {
            return QVariant(static_cast<TDateEditHoliday*>(editor)->date());
        };
        kind.Text = [](const QVariant& value) {
            const QDate date = value.toDate();
            return date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd")) : QString();
        };
        return new TEditModDelegate(std::move(kind), Parent);
    }
    case ekMemo: {
        TEditModDelegate::TKind kind;
        kind.Create = [](QWidget* parent) {
            QPlainTextEdit* memo = CreateMemoNoSS(parent);
            // Tab leaves the cell as it does in other editors; otherwise it would be typed into
            // the text.
            memo->setTabChangesFocus(true);
            return memo;
        };
        kind.Load = [](QWidget* editor, const QVariant& value) {
            static_cast<QPlainTextEdit*>(editor)->setPlainText(value.toString());
        };
        kind.Save = [](QWidget* editor, QString&) -> std::optional<QVariant> {
            return QVariant(static_cast<QPlainTextEdit*>(editor)->toPlainText());
        };
        // One line of the cell for each line break.
        kind.Text = [](const QVariant& value) { return value.toString().replace(u'\n', u' '); };
        kind.EnterIsText = true;
        return new TEditModDelegate(std::move(kind), Parent);
    }
    case ekEdBikou: {
        TEditModDelegate::TKind kind;
        kind.Create = [](QWidget* parent) { return CreateEdBikou(parent); };
        // Only the editor is special here, for its length limit; the other steps are left to
        // TEditModDelegate.
        return new TEditModDelegate(std::move(kind), Parent);
    }
    case ekCBCharBoolean: return new TCheckValueDelegate(CharBooleanValues(), Parent);
    case ekCBInvertCheck: return new TCheckValueDelegate(InvertCheckValues(), Parent);
    case ekThumnailImage: return new TEditModImageDelegate(Parent);
    case ekCmbMark: return combo([](QWidget* p) { return CreateCmbMark(p); });
    case ekCmbPayKind: return combo([this](QWidget* p) { return CreateCmbPayKind(p); });
    case ekCmbZeiAtukai: return combo([this](QWidget* p) { return CreateCmbZeiAtukai(p); });
    case ekCmbCreditPayKind: return combo([this](QWidget* p) { return CreateCmbCreditPayKind(p); });
    case ekCmbMonth: return combo([](QWidget* p) { return new TCmbMonth(p); });
    case ekCmbNenGetu: return combo([](QWidget* p) { return new TCmbNenGetu(p); });
    case ekCmbGetuoKoyomi: return combo([](QWidget* p) { return CreateCmbGetuoKoyomi(p); });
    // The prototype that the delegate builds with this function sits on the shared list too, so
    // the names in the cells follow SetDataSet.
    case ekCmbCredit: return combo([this](QWidget* p) { return CreateCmbCredit(p); });
    case ekCmbHimokuAll: return combo([this](QWidget* p) { return CreateCmbHimokuAll(p); });
    }
    // A kind outside the list gets Qt's plain delegate, so the caller does not receive null.
    return new QStyledItemDelegate(Parent);
}
