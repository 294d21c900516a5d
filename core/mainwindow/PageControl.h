#pragma once
// The tab sheets of the screens: a tab widget whose changes by the user
// (mouse, keyboard, wheel) are first put to a changing handler, which may
// refuse them. Changes made by the program go through at once.
#include <QTabBar>
#include <QTabWidget>

#include <functional>

class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);

    // (index of the sheet to change to) -> allowed; none: always allowed.
    std::function<bool(int index)> OnChanging;

    // A change as the user makes it: through the changing handler.
    bool RequestIndex(int index);
    // The sheet whose property "Tag" is the kind; -1 when none.
    int IndexOfKind(int kind) const;
    int KindAt(int index) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    class Bar;
};
