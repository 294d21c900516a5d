#include "EditMod.h"

#include "CommonState.h"
#include "Exceptions.h"
#include "HimokuTree.h"
#include "ProjectUtil.h"
#include "Rounding.h"

#include <QAbstractItemView>
#include <QApplication>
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

constexpr QStringView AllText = u"すべて";

bool IsOperator(QChar Ch)
{
    return Ch == u'*' || Ch == u'+' || Ch == u'-' || Ch == u'/';
}

bool ReadsAsNumber(const QString& Text)
{
    return zk::Currency::tryParse(Text).has_value();
}

std::optional<zk::Currency> CurrencyOf(const QVariant& Value)
{
    if (Value.metaType() == QMetaType::fromType<zk::Currency>()) return Value.value<zk::Currency>();
    if (!Value.isValid() || Value.isNull()) return std::nullopt;
    try {
        return CheckInputGaku(Value);
    } catch (const zk::Exception&) {
        return std::nullopt;
    }
}

// The wait cursor of a list refill, put back also when the query fails.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------
// TMyCalcEdit

TMyCalcEdit::TMyCalcEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Amounts are typed in half-width digits; the input method stays closed.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool TMyCalcEdit::AcceptsChar(const QString& Text, int SelStart, int SelLength, QChar Ch, bool UseFormula)
{
    const bool digit = Ch >= u'0' && Ch <= u'9';
    // The decimal point is needed by books with two decimals; it goes through
    // the same number test as a digit.
    if (!digit && !IsOperator(Ch) && Ch != u'.') return false;
    SelStart = std::clamp(SelStart, 0, int(Text.size()));
    SelLength = std::clamp(SelLength, 0, int(Text.size()) - SelStart);
    QString next = Text;
    next.replace(SelStart, SelLength, Ch);
    if (Ch == u'-' && Text.isEmpty()) return true;
    QString plain = next;
    plain.remove(u',');
    if (ReadsAsNumber(plain)) return true;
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

std::optional<zk::Currency> TMyCalcEdit::TextToValue(const QString& Text, std::optional<zk::Currency> Current,
                                                     bool UseFormula)
{
    QString text = Text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    text.remove(u',');
    const zk::Currency raw = CalcFormula(text, UseFormula, Current.value_or(zk::Currency()));
    // The range is checked before rounding so that a huge result gets the
    // cell's message rather than the rounding's overflow, and after it
    // because rounding up can step over the bound.
    CheckInputGaku(QVariant::fromValue(raw));
    return CheckInputGaku(QVariant::fromValue(RoundGaku(raw)));
}

QString TMyCalcEdit::FormatGaku(zk::Currency Amount, int Decimals)
{
    return Amount.format(Decimals, true);
}

void TMyCalcEdit::SetValue(std::optional<zk::Currency> Value)
{
    FValue = Value;
    setText(Value ? FormatGaku(*Value, FDecimals) : QString());
}

bool TMyCalcEdit::PostText(QString* Error)
{
    try {
        SetValue(TextToValue(text(), FValue, FUseFormula));
        return true;
    } catch (const zk::Exception& e) {
        if (Error) *Error = e.message();
        return false;
    }
}

void TMyCalcEdit::SetDecimals(int Decimals)
{
    FDecimals = Decimals;
    if (FValue) setText(FormatGaku(*FValue, FDecimals));
}

void TMyCalcEdit::keyPressEvent(QKeyEvent* Event)
{
    const QString typed = Event->text();
    if (typed.size() == 1 && typed[0].isPrint() && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int length = hasSelectedText() ? int(selectedText().size()) : 0;
        if (!AcceptsChar(text(), start, length, typed[0], FUseFormula)) {
            Event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------
// TMyCalcEditDelegate

TMyCalcEditDelegate::TMyCalcEditDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* TMyCalcEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new TMyCalcEdit(parent);
    editor->setFrame(false);
    editor->SetDecimals(FDecimals);
    editor->SetUseFormula(FUseFormula);
    return editor;
}

void TMyCalcEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* calc = qobject_cast<TMyCalcEdit*>(editor)) {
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
    model->setData(index, calc->Value() ? QVariant::fromValue(*calc->Value()) : QVariant(), Qt::EditRole);
}

QString TMyCalcEditDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    if (value.metaType() == QMetaType::fromType<zk::Currency>())
        return TMyCalcEdit::FormatGaku(value.value<zk::Currency>(), FDecimals);
    return QStyledItemDelegate::displayText(value, locale);
}

bool TMyCalcEditDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* calc = qobject_cast<TMyCalcEdit*>(object);
    bool leaving = false;
    if (calc && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        leaving = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
    } else if (calc && event->type() == QEvent::FocusOut) {
        leaving = true;
    }
    if (leaving) {
        try {
            TMyCalcEdit::TextToValue(calc->text(), calc->Value(), FUseFormula);
        } catch (const zk::Exception& e) {
            // The cell stays in edit so the user can mend the amount.
            if (FErrorReport) FErrorReport(e.message());
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---------------------------------------------------------------------------
// TEditGakuReadOnly

TEditGakuReadOnly::TEditGakuReadOnly(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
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
    SetValue(FValue);
}

void TEditGakuReadOnly::SetRedColor(const QColor& Color)
{
    FRedColor = Color;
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
    const bool negative = FValue && *FValue < zk::Currency();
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
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant month = index.data(Qt::UserRole);
        if (month.metaType() == QMetaType::fromType<QDate>() && month.toDate().isValid())
            option->text = TCmbNenGetu::NenGetuText(month.toDate());
    }
};

}  // namespace

TCmbNenGetu::TCmbNenGetu(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(12);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/年月]+")), this));
    setItemDelegate(new TNenGetuItemDelegate(this));
    view()->setMinimumWidth(100);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

QString TCmbNenGetu::NenGetuText(const QDate& Month)
{
    return QStringLiteral("%1年%2月").arg(Month.year()).arg(Month.month());
}

void TCmbNenGetu::FillMonths()
{
    const QString text = currentText();
    QDate start = FStartMonth;
    if (!start.isValid()) {
        const QDate today = QDate::currentDate();
        start = QDate(today.year(), today.month(), 1).addMonths(-6);
    }
    start = QDate(start.year(), start.month(), 1);
    clear();
    addItem(QString(), 0);
    for (int i = 0; i < 12; ++i) {
        const QDate month = start.addMonths(i);
        addItem(QStringLiteral("%1/%2").arg(month.year()).arg(month.month()), month);
    }
    // Opening the list must not wipe what the user typed.
    setEditText(text);
}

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

void TCmbNenGetu::showPopup()
{
    FillMonths();
    QComboBox::showPopup();
}

void TCmbNenGetu::focusOutEvent(QFocusEvent* Event)
{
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
    for (int m = 1; m <= 12; ++m) addItem(QString::number(m), m);
}

bool TCmbMonth::Validate(QString* Error) const
{
    if (!currentText().trimmed().isEmpty()) return true;
    if (Error) *Error = QStringLiteral("ブランクにしないでください。");
    return false;
}

// ---------------------------------------------------------------------------
// TEditModComboDelegate

TEditModComboDelegate::TEditModComboDelegate(TFactory Factory, QObject* parent)
    : QStyledItemDelegate(parent), FFactory(std::move(Factory)), FPrototype(FFactory ? FFactory(nullptr) : nullptr)
{
}

TEditModComboDelegate::~TEditModComboDelegate() = default;

QWidget* TEditModComboDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return FFactory ? FFactory(parent) : new QComboBox(parent);
}

void TEditModComboDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo) return QStyledItemDelegate::setEditorData(editor, index);
    const int found = combo->findData(index.data(Qt::EditRole));
    combo->setCurrentIndex(found);
}

void TEditModComboDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo) return QStyledItemDelegate::setModelData(editor, model, index);
    int found = combo->currentIndex();
    // A typed text counts when it names an item.
    if (combo->isEditable() && (found < 0 || combo->itemText(found) != combo->currentText()))
        found = combo->findText(combo->currentText().trimmed());
    if (found >= 0) model->setData(index, combo->itemData(found), Qt::EditRole);
}

void TEditModComboDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!FPrototype) return;
    const int found = FPrototype->findData(index.data(Qt::EditRole));
    if (found >= 0) option->text = FPrototype->itemText(found);
}

bool TEditModComboDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* month = qobject_cast<TCmbMonth*>(object);
    bool leaving = false;
    if (month && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        leaving = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
    }
    QString error;
    if (leaving && !month->Validate(&error)) {
        if (FErrorReport) FErrorReport(error);
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---------------------------------------------------------------------------
// TDateEditHoliday

TDateEditHoliday::TDateEditHoliday(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setDate(QDate::currentDate());
    QCalendarWidget* calendar = calendarWidget();
    calendar->setFirstDayOfWeek(Qt::Sunday);
    // The widget's own weekend colours would paint every Saturday red; the
    // days are coloured here instead.
    QTextCharFormat plain;
    plain.setForeground(calendar->palette().color(QPalette::Text));
    calendar->setWeekdayTextFormat(Qt::Saturday, plain);
    calendar->setWeekdayTextFormat(Qt::Sunday, plain);
    connect(calendar, &QCalendarWidget::currentPageChanged, this, &TDateEditHoliday::ColourMonth);
    ColourMonth(date().year(), date().month());
}

QColor TDateEditHoliday::DayColor(const QDate& Day, const QColor& Normal)
{
    const auto found = HoliDayDic.constFind(Day);
    const bool publicHoliday =
        found != HoliDayDic.constEnd() && found.value() && found.value()->HoliDayType.Contains(hdPublic);
    if (publicHoliday || Day.dayOfWeek() == Qt::Sunday) return QColor(Qt::red);
    if (Day.dayOfWeek() == Qt::Saturday) return QColor(Qt::blue);
    return Normal;
}

void TDateEditHoliday::ColourMonth(int Year, int Month)
{
    QCalendarWidget* calendar = calendarWidget();
    // Days of the neighbouring months are greyed by the calendar and left so.
    calendar->setDateTextFormat(QDate(), QTextCharFormat());
    const QColor normal = calendar->palette().color(QPalette::Text);
    const QDate first(Year, Month, 1);
    for (QDate day = first; day.month() == Month; day = day.addDays(1)) {
        const QColor color = DayColor(day, normal);
        if (color == normal) continue;
        QTextCharFormat format;
        format.setForeground(color);
        calendar->setDateTextFormat(day, format);
    }
}

// ---------------------------------------------------------------------------
// THimokuTreePicker

THimokuTreePicker::THimokuTreePicker(QWidget* parent) : QWidget(parent), FTree(new QTreeWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTree);
    FTree->setHeaderHidden(true);
    connect(FTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { SetSelected(item); });
    // Group icons follow their open state.
    auto refresh = [](QTreeWidgetItem* item) {
        const QVariant node = item->data(0, NodeRole);
        const PHimokuData h = node.isValid() ? HimokuOf(reinterpret_cast<const TNode*>(node.value<quintptr>()))
                                             : nullptr;
        item->setData(0, IconRole, IconIndex(h ? h->NodeType : -1, item->isExpanded(), false));
    };
    connect(FTree, &QTreeWidget::itemExpanded, this, refresh);
    connect(FTree, &QTreeWidget::itemCollapsed, this, refresh);
}

void THimokuTreePicker::SetSelected(QTreeWidgetItem* Item)
{
    FSelected = Item;
    FTree->setCurrentItem(Item);
    emit SelectionChanged();
}

QString THimokuTreePicker::Text() const
{
    return FSelected ? FSelected->text(0) : QString();
}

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

TEditMod::TEditMod(TEditModSources Sources) : FSources(std::move(Sources)) {}

void TEditMod::SetFormat(int CurrencyDecimals)
{
    FGakuDecimals = CurrencyDecimals == 2 ? 2 : 0;
}

void TEditMod::FillComboFromSql(QComboBox* Combo, const QString& Sql, bool WithAll)
{
    if (!Combo) return;
    TWaitCursor wait;
    // The query runs first: when it fails the old list stays as it was.
    const auto rows = FSources.RunCodeNameSql ? FSources.RunCodeNameSql(Sql)
                                              : std::vector<std::pair<int, QString>>{};
    const QString oldText = Combo->currentText();
    const int oldIndex = Combo->currentIndex();
    Combo->clear();
    if (WithAll) Combo->addItem(AllText.toString(), 0);
    for (const auto& [code, name] : rows)
        if (!name.isEmpty()) Combo->addItem(name, code);
    if (!Combo->isEditable()) {
        Combo->setCurrentIndex(oldIndex > 0 && oldIndex < Combo->count() ? oldIndex : 0);
    } else {
        Combo->setEditText(oldText);
    }
}

void TEditMod::SetHimokuCombo(QComboBox* Combo, THimokuListType ListType, TSyuSiIdo SyuSiIdo, bool WithAll,
                              TKariKasi Kari, bool TokubetuShou)
{
    if (!FSources.MakeHimokuSql) return;
    FillComboFromSql(Combo, FSources.MakeHimokuSql(ListType, SyuSiIdo, Kari, TokubetuShou), WithAll);
}

void TEditMod::SetCreditCombo(QComboBox* Combo, bool WithAll, bool TokubetuShou)
{
    SetHimokuCombo(Combo, hlCredit, ssKouza, WithAll, kkNon, TokubetuShou);
}

void TEditMod::SetHinmeiCombo(QComboBox* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode)
{
    if (!FSources.MakeHinmeiSql) return;
    FillComboFromSql(Combo, FSources.MakeHinmeiSql(Bunrui, HimokuCode), WithAll);
}

void TEditMod::SetShopCombo(QComboBox* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode)
{
    if (!FSources.MakeShopSql) return;
    FillComboFromSql(Combo, FSources.MakeShopSql(Bunrui, HimokuCode), WithAll);
}

void TEditMod::SetPersonCombo(QComboBox* Combo, bool WithAll)
{
    if (!FSources.MakePersonSql) return;
    FillComboFromSql(Combo, FSources.MakePersonSql(), WithAll);
}

void TEditMod::FillLookupFromSql(QComboBox* Combo, const QString& Sql, bool WithAll)
{
    if (!Combo) return;
    TWaitCursor wait;
    const auto rows = FSources.RunCodeNameSql ? FSources.RunCodeNameSql(Sql)
                                              : std::vector<std::pair<int, QString>>{};
    Combo->clear();
    Combo->addItem(WithAll ? AllText.toString() : QString(), 0);
    for (const auto& [code, name] : rows) Combo->addItem(name, code);
    Combo->setMaxVisibleItems(std::min(Combo->count(), 30));
    SetFirstSelect(Combo);
}

void TEditMod::SetHinmeiLookupCombo(QComboBox* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode)
{
    if (FSources.MakeHinmeiSql) FillLookupFromSql(Combo, FSources.MakeHinmeiSql(Bunrui, HimokuCode), WithAll);
}

void TEditMod::SetShopLookupCombo(QComboBox* Combo, THimokuBunrui Bunrui, bool WithAll, int HimokuCode)
{
    if (FSources.MakeShopSql) FillLookupFromSql(Combo, FSources.MakeShopSql(Bunrui, HimokuCode), WithAll);
}

void TEditMod::SetPersonLookupCombo(QComboBox* Combo, bool WithAll)
{
    if (FSources.MakePersonSql) FillLookupFromSql(Combo, FSources.MakePersonSql(), WithAll);
}

void TEditMod::SetDataSet(const std::vector<TEditModHimokuRow>& HimokuRows)
{
    FCredit.clear();
    FHimokuAll.clear();
    for (const auto& row : HimokuRows) {
        FHimokuAll.emplace_back(row.Code, row.Name);
        if (row.Bunrui == CreditBunrui && !row.System && row.Visible && !row.Deleted)
            FCredit.emplace_back(row.Code, row.Name);
    }
    const auto byCode = [](const auto& l, const auto& r) { return l.first < r.first; };
    std::stable_sort(FCredit.begin(), FCredit.end(), byCode);
    std::stable_sort(FHimokuAll.begin(), FHimokuAll.end(), byCode);
}

QComboBox* TEditMod::CreateCmbCredit(QWidget* Parent) const
{
    auto* combo = new QComboBox(Parent);
    for (const auto& [code, name] : FCredit) combo->addItem(name, code);
    return combo;
}

QComboBox* TEditMod::CreateCmbHimokuAll(QWidget* Parent) const
{
    auto* combo = new QComboBox(Parent);
    for (const auto& [code, name] : FHimokuAll) combo->addItem(name, code);
    return combo;
}

QComboBox* TEditMod::CreateCmbMark(QWidget* Parent)
{
    auto* combo = new QComboBox(Parent);
    const QStringView names[] = {u"覚書", u"情報", u"注意", u"重要"};
    for (int i = 0; i < 4; ++i) combo->addItem(names[i].toString(), i);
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
    return edit;
}

void TEditMod::SetFirstSelect(QComboBox* Combo)
{
    if (Combo && Combo->count() > 0) Combo->setCurrentIndex(0);
}

QWidget* TEditMod::FocusNextControl(QWidget* Form, QWidget* Control, bool Forward, bool TabStopsOnly)
{
    if (!Form) return nullptr;
    std::vector<QWidget*> order;
    for (QWidget* w = Form->nextInFocusChain(); w && w != Form; w = w->nextInFocusChain())
        if (Form->isAncestorOf(w)) order.push_back(w);
    if (order.empty()) return nullptr;
    const int n = int(order.size());
    // An inner editor (a combo's line edit) stands at its owner's place.
    int start = -1;
    for (QWidget* w = Control; w && w != Form && start < 0; w = w->parentWidget()) {
        const auto it = std::find(order.begin(), order.end(), w);
        if (it != order.end()) start = int(it - order.begin());
    }
    if (start < 0) start = Forward ? n - 1 : 0;
    const int step = Forward ? 1 : -1;
    for (int k = 1; k <= n; ++k) {
        QWidget* w = order[size_t(((start + step * k) % n + n) % n)];
        const bool canFocus = w->isEnabled() && w->focusPolicy() != Qt::NoFocus && !w->focusProxy() &&
                              (w->isVisible() || !Form->isVisible());
        if (!canFocus) continue;
        if (TabStopsOnly ? (w->focusPolicy() & Qt::TabFocus) == 0 : w->parentWidget() != Form) continue;
        if (w->isVisible()) w->setFocus(Forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return w;
    }
    return nullptr;
}

int TEditMod::GetComboCode(QObject* Control, int ListKind) const
{
    if (auto* picker = qobject_cast<THimokuTreePicker*>(Control)) {
        if (QTreeWidgetItem* item = picker->Selected()) return item->data(0, Qt::UserRole).toInt();
        const QString text = picker->Text();
        return text.isEmpty() || text == AllText ? 0 : -1;
    }
    auto* combo = qobject_cast<QComboBox*>(Control);
    if (!combo) return -1;
    const int index = combo->currentIndex();
    if (index >= 0 && combo->currentText() == combo->itemText(index)) {
        bool ok = false;
        const int code = combo->itemData(index).toInt(&ok);
        return ok ? code : -1;
    }
    return FSources.CodeOfName ? FSources.CodeOfName(ListKind, combo->currentText()) : -1;
}

void TEditMod::SetTreeViewComboAddNode(THimokuTreePicker* Picker, TSyuSiIdo SyuSiIdo, QTreeWidgetItem* Parent,
                                       const TNode* Node, int SelectHimokuCode, QTreeWidgetItem*& SelectNode,
                                       QTreeWidgetItem*& CanSelectNode, TBunrui1Set Bu1Set)
{
    if (!Picker || !Node) return;
    const bool tokubetuShow = CommonState().TokubetuShow();
    for (const TNode* child : Node->ChildList()) {
        const PHimokuData h = HimokuOf(child);
        if (!h) continue;
        if (h->NodeType != 60 && child->ChildCount() == 0) continue;
        if (!Bu1Set.IsEmpty() && !Bu1Set.Contains(h->Bunrui1)) continue;
        if (!h->Visible) continue;
        if (h->Tokubetu && !tokubetuShow) continue;
        auto* item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(Picker->Tree());
        item->setText(0, h->DataName);
        item->setData(0, Qt::UserRole, h->Code);
        item->setData(0, THimokuTreePicker::NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(child)));
        if (Parent) Parent->setExpanded(true);
        const bool selectable = SyuSiIdo == ssKouza ? h->NodeType == 60 : (h->NodeType == 50 || h->NodeType == 60);
        if (selectable && h->Code == SelectHimokuCode) SelectNode = item;
        if (selectable && !CanSelectNode) CanSelectNode = item;
        SetTreeViewComboAddNode(Picker, SyuSiIdo, item, child, SelectHimokuCode, SelectNode, CanSelectNode, Bu1Set);
        item->setData(0, THimokuTreePicker::IconRole,
                      THimokuTreePicker::IconIndex(h->NodeType, item->isExpanded(), false));
        // A group whose members were all left out would be an empty, unusable
        // entry; it goes again.
        if (!selectable && item->childCount() == 0) delete item;
    }
}

void TEditMod::SetTreeCombo(THimokuTreePicker* Picker, TSyuSiIdo SyuSiIdo, TBunrui1Set Bu1Set, bool WithAll,
                            const TTree* Tree) const
{
    if (!Picker) return;
    if (!Tree) Tree = MainHimokuTree.get();
    const int oldCode = GetComboCode(Picker, lkHimoku);
    Picker->SetSelected(nullptr);
    Picker->Tree()->clear();
    QTreeWidgetItem* all = nullptr;
    if (WithAll) {
        all = new QTreeWidgetItem(Picker->Tree());
        all->setText(0, AllText.toString());
        all->setData(0, Qt::UserRole, 0);
        all->setData(0, THimokuTreePicker::IconRole, THimokuTreePicker::IconIndex(-1, false, false));
    }
    QTreeWidgetItem* select = nullptr;
    QTreeWidgetItem* canSelect = nullptr;
    if (Tree && Tree->TopNode())
        SetTreeViewComboAddNode(Picker, SyuSiIdo, all, Tree->TopNode(), oldCode, select, canSelect, Bu1Set);
    if (select && oldCode > 0)
        Picker->SetSelected(select);
    else if (all)
        Picker->SetSelected(all);
}

bool TEditMod::SelectTreeViewNode(THimokuTreePicker* Picker, const QString& Name)
{
    if (!Picker) return false;
    std::vector<QTreeWidgetItem*> order;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        order.push_back(item);
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
    };
    for (int i = 0; i < Picker->Tree()->topLevelItemCount(); ++i) walk(Picker->Tree()->topLevelItem(i));
    QTreeWidgetItem* hit = nullptr;
    for (auto* item : order)
        if (item->text(0).trimmed() == Name) { hit = item; break; }
    if (!hit)
        for (auto* item : order)
            if (item->text(0).contains(Name)) { hit = item; break; }
    Picker->SetSelected(hit);
    return hit != nullptr;
}

void TEditMod::SetComboItem(QComboBox* Combo, const std::vector<TPayKind>& Kinds)
{
    for (const TPayKind kind : Kinds)
        if (kind <= PayKindLast) Combo->addItem(PayKindName[kind].toString(), int(kind));
}

TMyCalcEdit* TEditMod::CreateCalcGaku(QWidget* Parent) const
{
    auto* edit = new TMyCalcEdit(Parent);
    edit->SetDecimals(FGakuDecimals);
    return edit;
}

TEditGakuReadOnly* TEditMod::CreateEditGakuReadOnly(QWidget* Parent) const
{
    auto* edit = new TEditGakuReadOnly(Parent);
    edit->SetDecimals(FGakuDecimals);
    return edit;
}

QComboBox* TEditMod::CreateCmbYear(QWidget* Parent, int MainNendo)
{
    auto* combo = new QComboBox(Parent);
    combo->setMaxVisibleItems(12);
    for (int year = MainNendo - 14; year <= MainNendo + 5; ++year) combo->addItem(QString::number(year), year);
    return combo;
}

QComboBox* TEditMod::CreateCmbGetudo(QWidget* Parent, int SimeTuki)
{
    auto* combo = new QComboBox(Parent);
    combo->setMaxVisibleItems(12);
    for (int i = 1; i <= 12; ++i) {
        const int month = (SimeTuki + i - 1) % 12 + 1;
        combo->addItem(QString::number(month), month);
    }
    return combo;
}

QComboBox* TEditMod::CreateCmbPayKind(QWidget* Parent) const
{
    auto* combo = new QComboBox(Parent);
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
    SetComboItem(combo, {pkNon, pkNextMonth, pkBunkatu, pkManual});
    return combo;
}
