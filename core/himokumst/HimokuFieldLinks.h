#pragma once
// The detail controls of the settings window bound to the fields of one
// dataset row: they show the field's text (its display conversion) and hand
// what the user chose back through the field's text conversion and checks.
// Check boxes and drop-down lists hand their value at once; a typed text
// when the edit is left, on Enter, or when the window asks before it moves
// or saves the row (UpdateRecord). A refused value is shown (a silent
// refusal is not) and the control shows the field again.
#include "DataSource.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

class THimokuFieldLinks : public QObject, public TDataLink {
    Q_OBJECT
public:
    // keyField names the row (a different value is another row).
    THimokuFieldLinks(TDataSource* source, QString keyField, QObject* parent = nullptr);
    ~THimokuFieldLinks() override;

    void AddEdit(QLineEdit* edit, const QString& field);
    // A drop-down list: the field's text selects the item of that text.
    void AddCombo(QComboBox* combo, const QString& field);
    void AddCheck(QCheckBox* check, const QString& field);
    void AddDate(QDateEdit* edit, const QString& field);

    // Typed texts not yet handed to their fields go now; false when one was refused.
    bool UpdateRecord();
    // Every control shows its field again (typed texts are dropped).
    void Refresh();
    bool Modified() const;

    // After the user's value reached the field.
    std::function<void(const QString& field)> OnUserChange;

protected:
    void ActiveChanged() override { show(); }
    void DataSetChanged() override { show(); }
    void EditingChanged() override { show(); }

private:
    enum class Kind { Edit, Combo, Check, Date };
    struct Entry {
        Kind kind;
        QPointer<QWidget> control;
        QString field;
        bool modified = false;
    };
    void show();
    void showEntry(Entry& e);
    bool write(Entry& e);
    // Puts the row into edit state; false when it cannot be edited.
    bool edit();
    Entry* entryOf(QWidget* control);

    QString m_keyField;
    std::vector<Entry> m_entries;
    QVariant m_lastKey;
    bool m_showing = false;
    bool m_writing = false;
};
