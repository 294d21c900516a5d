#pragma once
// The main window's commands as a tabbed tool bar: tabs of groups, each
// group a row of buttons over its caption. Buttons show their action's
// text without the mnemonic, so a caption such as "一覧(&L)" binds no key.
#include <QTabWidget>

class QAction;
class QHBoxLayout;

class TTabbedToolBar : public QTabWidget {
    Q_OBJECT
public:
    explicit TTabbedToolBar(QWidget* parent = nullptr);

    // A new tab; returns its index.
    int AddTab(const QString& caption);
    // A new group on a tab; returns the row its buttons go into.
    QHBoxLayout* AddGroup(int tab, const QString& caption);
    // A button for the action in a group.
    void AddButton(QHBoxLayout* group, QAction* action);
    // A widget in a group (the skin gallery).
    void AddWidget(QHBoxLayout* group, QWidget* widget);

    QSize sizeHint() const override;
};
