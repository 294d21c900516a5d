/*
 * Carries values both ways between the controls and the fields of the dataset's current row. A
 * user's input marks its entry as modified, puts the row into edit state and reaches the field
 * through write(), which then redraws the controls with show(). Notifications from the dataset
 * also end in show(), which leaves entries still marked modified alone. The flags m_showing and
 * m_writing keep the two directions from setting each other off.
 */
#include "HimokuFieldLinks.h"

#include "Exceptions.h"
#include "FormRoutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalBlocker>

using namespace zk::ds;

THimokuFieldLinks::THimokuFieldLinks(TDataSource* source, QString keyField, QObject* parent)
    : QObject(parent), m_keyField(std::move(keyField))
{
    SetDataSource(source);
}

THimokuFieldLinks::~THimokuFieldLinks()
{
    SetDataSource(nullptr);
}

// The signal handlers keep the widget and look its entry up each time, because a later push_back
// may move the entries and leave a stored Entry pointer dangling.
THimokuFieldLinks::Entry* THimokuFieldLinks::entryOf(QWidget* control)
{
    for (Entry& e : m_entries)
        if (e.control == control) return &e;
    return nullptr;
}

void THimokuFieldLinks::AddEdit(QLineEdit* line, const QString& field)
{
    m_entries.push_back({Kind::Edit, line, field});
    connect(line, &QLineEdit::textEdited, this, [this, line] {
        Entry* e = entryOf(line);
        if (!e || m_showing) return;
        // Marked before edit(), since entering edit state can call show(), which would otherwise
        // put the field's old text over what was just typed.
        e->modified = true;
        if (!edit()) showEntry(*e);
    });
    connect(line, &QLineEdit::editingFinished, this, [this, line] {
        if (Entry* e = entryOf(line); e && e->modified) write(*e);
    });
}

void THimokuFieldLinks::AddCombo(QComboBox* combo, const QString& field)
{
    m_entries.push_back({Kind::Combo, combo, field});
    connect(combo, &QComboBox::activated, this, [this, combo] {
        Entry* e = entryOf(combo);
        if (!e || m_showing) return;
        e->modified = true;
        write(*e);
    });
}

void THimokuFieldLinks::AddCheck(QCheckBox* check, const QString& field)
{
    m_entries.push_back({Kind::Check, check, field});
    connect(check, &QCheckBox::clicked, this, [this, check] {
        Entry* e = entryOf(check);
        if (!e || m_showing) return;
        e->modified = true;
        write(*e);
    });
}

void THimokuFieldLinks::AddDate(QDateEdit* date, const QString& field)
{
    m_entries.push_back({Kind::Date, date, field});
    // Unlike textEdited, dateChanged also fires when code sets the date, so the m_showing test
    // matters here. The date reaches the field only when editing finishes.
    connect(date, &QDateEdit::dateChanged, this, [this, date] {
        Entry* e = entryOf(date);
        if (!e || m_showing) return;
        e->modified = true;
        if (!edit()) showEntry(*e);
    });
    connect(date, &QDateEdit::editingFinished, this, [this, date] {
        if (Entry* e = entryOf(date); e && e->modified) write(*e);
    });
}

bool THimokuFieldLinks::edit()
{
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return false;
    if (ds->State() != TDataSetState::dsBrowse) return true;
    try {
        ds->Edit();
        return true;
    } catch (const EAbort&) {
    } catch (const std::exception& ex) {
        ShowExceptionDlg(ex);
    }
    return false;
}

bool THimokuFieldLinks::write(Entry& e)
{
    TClientDataSet* ds = DataSet();
    // Cleared before the attempt, so the show() at the end reloads this control from its field
    // whether the value was accepted or refused.
    e.modified = false;
    if (!e.control || !ds || !ds->Active()) return true;
    TField* f = ds->FindField(e.field);
    if (!f) return true;
    bool ok = true;
    // Notifications raised while the field is being set return early from show(); one redraw
    // follows once the flag is off again.
    m_writing = true;
    try {
        if (edit()) {
            switch (e.kind) {
            case Kind::Edit: {
                const QString text = static_cast<QLineEdit*>(e.control.data())->text();
                if (text != f->Text()) f->SetText(text);
                break;
            }
            case Kind::Combo: f->SetText(static_cast<QComboBox*>(e.control.data())->currentText()); break;
            case Kind::Check: {
                const bool on = static_cast<QCheckBox*>(e.control.data())->isChecked();
                // Null is told apart from False: a null field is written even when the box is off.
                if (f->IsNull() || f->AsBoolean() != on) f->SetAsBoolean(on);
                break;
            }
            case Kind::Date: {
                const QDate d = static_cast<QDateEdit*>(e.control.data())->date();
                if (f->Value().toDate() != d) f->SetAsDate(d);
                break;
            }
            }
        }
    } catch (const EAbort&) {
        ok = false;  // the check has said why
    } catch (const std::exception& ex) {
        ShowExceptionDlg(ex);
        ok = false;
    }
    m_writing = false;
    show();
    // Runs after the redraw with m_writing off, so a handler that changes other fields gets them
    // shown.
    if (ok && OnUserChange) OnUserChange(e.field);
    return ok;
}

// A refusal does not end the loop: later modified entries are still handed over, and the result is
// false if one of them failed.
bool THimokuFieldLinks::UpdateRecord()
{
    bool ok = true;
    for (Entry& e : m_entries)
        if (e.modified && !write(e)) ok = false;
    return ok;
}

bool THimokuFieldLinks::Modified() const
{
    for (const Entry& e : m_entries)
        if (e.modified) return true;
    return false;
}

void THimokuFieldLinks::Refresh()
{
    for (Entry& e : m_entries) e.modified = false;
    show();
}

void THimokuFieldLinks::show()
{
    if (m_writing) return;
    TClientDataSet* ds = DataSet();
    const bool active = ds && ds->Active();
    QVariant key;
    // With no row or no such field the key stays an invalid QVariant, which also counts as a
    // change from a real key.
    if (active && !ds->IsEmpty())
        if (TField* k = ds->FindField(m_keyField)) key = k->Value();
    // Another row, or the row was posted or cancelled: typed texts are gone.
    if (!active || key != m_lastKey || ds->State() == TDataSetState::dsBrowse)
        for (Entry& e : m_entries) e.modified = false;
    m_lastKey = key;
    for (Entry& e : m_entries)
        if (!e.modified) showEntry(e);
}

void THimokuFieldLinks::showEntry(Entry& e)
{
    if (!e.control) return;
    TClientDataSet* ds = DataSet();
    // Without a row f is null and the control goes blank: empty text, no item, unchecked, or the
    // minimum date.
    TField* f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(e.field) : nullptr;
    m_showing = true;
    const QSignalBlocker block(e.control.data());
    switch (e.kind) {
    case Kind::Edit: {
        auto* edit = static_cast<QLineEdit*>(e.control.data());
        const QString text = f ? f->Text() : QString();
        // Setting an equal text would still move the cursor to the end, so it is skipped.
        if (edit->text() != text) edit->setText(text);
        break;
    }
    case Kind::Combo: {
        auto* combo = static_cast<QComboBox*>(e.control.data());
        const QString text = f ? f->DisplayText() : QString();
        // The match is exact and case-sensitive. A text missing from the list gives -1: an
        // editable combo then shows it as typed text, a fixed one shows no selection.
        const int i = combo->findText(text);
        if (i >= 0)
            combo->setCurrentIndex(i);
        else if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(-1);
        break;
    }
    case Kind::Check:
        static_cast<QCheckBox*>(e.control.data())->setChecked(f && !f->IsNull() && f->AsBoolean());
        break;
    case Kind::Date: {
        auto* edit = static_cast<QDateEdit*>(e.control.data());
        const QDate d = f ? f->Value().toDate() : QDate();
        // A date edit ignores an invalid date, so a null field would leave the previous row's date
        // standing; the minimum date is shown instead.
        edit->setDate(d.isValid() ? d : edit->minimumDate());
        break;
    }
    }
    m_showing = false;
}
