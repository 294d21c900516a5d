#pragma once
// Drives the built programs as a user does: each story gets an X display of
// its own (Xvfb), a fresh home, and the programs started from the build
// tree; keys, text and clicks go through the X server (xdotool, xclip), and
// what the programs show is read from their widget probe (ZK_WIDGET_PROBE,
// components/probe). What a book holds is read on a second connection.
// See README.md in this folder.
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <ostream>

// Texts in the messages of failed checks.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i) *os << (i ? ", \"" : "\"") << l.at(i).toStdString() << '"';
    *os << '}';
}

namespace zk::story {

// A story ends at the first step that cannot be done; the test fails with
// this message (and a picture of the screen at that moment).
class StoryFailure : public std::runtime_error {
public:
    explicit StoryFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// One cell of a grid, one tab of a tab bar, one entry of a menu.
struct Item {
    QString text;
    QString name;   // a menu entry's action; a chart's item kind: bars, slice, line, categories, title
    QString field;  // a data grid's field
    QString title;  // the column's caption
    int row = -1;
    int col = -1;
    QRect rect;     // on the screen
    bool current = false;
    bool selected = false;
    std::optional<bool> checked;
    bool enabled = true;
    QStringList values;  // a chart's bar set, slice or line: the values drawn; its categories
};

struct Widget {
    QString name;    // object name
    QString cls;     // class name
    QString path;    // object names from the window down, '/'-joined
    QString window;  // title of its window
    QString text;    // what it shows (label, button, edit, combo box, window title)
    QString action;  // a tool button's action
    quint64 wid = 0; // the X window of its window
    QRect rect;      // on the screen
    bool top = false;
    bool modal = false;
    bool focus = false;
    bool enabled = true;
    std::optional<bool> checked;
    std::vector<Item> items;

    std::optional<QPoint> hit;  // a check box's or radio button's box
    QPoint center() const { return rect.center(); }
    // Where a user clicks it: the box of a check box, else the middle.
    QPoint clickPoint() const { return hit.value_or(rect.center()); }
    // The first item showing `text` exactly; nullptr when none.
    const Item* item(const QString& text) const;
    // A data grid's cell by display row (counted among the rows listed) and field.
    const Item* cell(int row, const QString& field) const;
    // The cells of one grid row, by row number as the grid counts it.
    std::vector<const Item*> rowItems(int row) const;
};

// What the program showed at one moment.
class Screen {
public:
    std::vector<Widget> widgets;
    QString activeWindow;
    QString activeModal;  // the application's modal widget: name, class, visibility

    // By object name, or with ancestors' names before it, in order, not
    // necessarily every one ("TFrameDeruA/GRMeisai"); within the window
    // titled `window` when given. nullptr when none is visible.
    const Widget* find(const QString& name, const QString& window = {}) const;
    std::vector<const Widget*> findAll(const QString& name, const QString& window = {}) const;
    // The first widget (of class `cls` when given) whose text is `text`.
    const Widget* withText(const QString& text, const QString& cls = {}) const;
    // The first widget of class `cls` below a widget named `ancestor` (for
    // widgets without a name of their own, such as a picker's pop-up list).
    const Widget* inside(const QString& ancestor, const QString& cls) const;
    // A visible window by its title.
    const Widget* window(const QString& title) const;
    bool hasWindow(const QString& title) const { return window(title) != nullptr; }
    const Widget* focused() const;
    // The button (push, tool, radio or check button) showing `text`, in the
    // window titled `window` when given; one of a modal window first.
    const Widget* button(const QString& text, const QString& window = {}) const;
    // The tool button of the action named `action` (the main window's ribbon).
    const Widget* actionButton(const QString& action) const;
    // The text label of a visible message box whose text contains `containing`.
    const Widget* message(const QString& containing = {}) const;
    // The widget (of class `cls` when given) that stands right of the label
    // showing `label`, on its line: unnamed fields are found by their label.
    // The label may be a radio button's or check box's caption too.
    const Widget* labelled(const QString& label, const QString& cls = {}) const;
    // Every such widget on the label's line, left to right (a year and a
    // month box after one label).
    std::vector<const Widget*> labelledAll(const QString& label, const QString& cls = {}) const;
    // Any visible modal window.
    const Widget* modalWindow() const;
    // Every visible window title and a line per named widget: for messages.
    QString describe() const;
};

class Story;

// How to start a program.
struct StartOptions {
    QStringList args;
    // The clock the program starts at ("YYYY-MM-DD hh:mm:ss", local time),
    // through faketime; it then runs on.
    QString clock;
    // Wait until a window of the program is shown and its probe answers.
    bool waitForWindow = true;
};

// A running program of the build tree on the story's display.
class Program {
public:
    enum Kind { AccountBook, DataSync, DataConverter };

    Program(Story& story, Kind kind, const StartOptions& options = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // ---- what it shows
    Screen screen();
    // Waits until `done` holds for what is shown (polling); fails the story
    // with `what` after ms milliseconds.
    Screen waitFor(const std::function<bool(const Screen&)>& done, const QString& what, int ms = 20000);
    // Waits for a visible, enabled widget (see Screen::find) and gives it.
    Widget waitWidget(const QString& name, const QString& window = {}, int ms = 20000);
    // Waits for a visible window titled `title`.
    Widget waitWindow(const QString& title, int ms = 20000);
    // Waits until no visible window is titled `title`.
    void waitWindowGone(const QString& title, int ms = 20000);
    // Waits until the widget shows `text`.
    Widget waitText(const QString& name, const QString& text, const QString& window = {}, int ms = 20000);

    // ---- what the user does
    void click(const QString& name, const QString& window = {});
    void click(const Widget& w) { clickAt(w.clickPoint()); }
    void click(const Item& i) { clickAt(i.rect.center()); }
    void clickAt(QPoint p, int button = 1);
    void doubleClick(const Widget& w);
    void doubleClick(const Item& i);
    void rightClick(const Widget& w) { clickAt(w.center(), 3); }
    // Opens a combo box by its arrow and clicks the entry of its list that
    // shows `text`; waits until the box shows it.
    void choose(const Widget& combo, const QString& text);
    void choose(const QString& comboName, const QString& text, const QString& window = {});
    // Clicks a button by its text (see Screen::button).
    void clickButton(const QString& text, const QString& window = {});
    // Clicks the tool button of an action (e.g. the ribbon's "ActDeru").
    void clickAction(const QString& action);
    // Waits for a message box whose text contains `containing`; gives its text.
    QString waitMessage(const QString& containing = {}, int ms = 20000);
    // Clicks the button `button` of the message box whose text contains
    // `containing`, and waits until that box is gone.
    void answerMessage(const QString& containing, const QString& button);
    // Clicks the item (tab, menu entry, cell) of the widget `name` that shows `text`.
    void clickItem(const QString& name, const QString& text, const QString& window = {});
    // Clicks the enabled entry showing `text` of a menu that is open, or
    // else of a menu bar.
    void clickMenu(const QString& text);
    // Presses keys by their X names: "Tab", "Return", "ctrl+s", "F2", "Down".
    void key(const QStringList& keys);
    void key(const QString& k) { key(QStringList{k}); }
    // Types ASCII text key by key (refuses anything else: use paste).
    void type(const QString& text);
    // Hands text over as an input method does: through the clipboard and ctrl+v.
    void paste(const QString& text);
    // Types ASCII text, pastes anything else.
    void enter(const QString& text);
    // Clicks a widget and replaces its text: ctrl+a, then enter(text).
    void fill(const QString& name, const QString& text, const QString& window = {});
    // Asks the window titled `title` to close, as a window manager does when
    // the user clicks its close box (WM_DELETE_WINDOW).
    void closeWindow(const QString& title);
    void closeWindow(const Widget& window);
    // Moves and sizes a window (its frame: there is no window manager).
    void placeWindow(const Widget& window, const QRect& place);
    // Gives the X input focus to the window titled `title`, as clicking its
    // title bar would.
    void focusWindow(const QString& title);

    // ---- its life
    bool running() const;
    // Waits for the program's end; fails the story after ms.
    int waitForExit(int ms = 60000);
    qint64 pid() const;
    // What it wrote to stderr so far.
    QString errors();
    Story& story() { return m_story; }

private:
    QString probeAsk(const QByteArray& request, int ms);
    [[noreturn]] void fail(const QString& message);

    Story& m_story;
    QString m_name;
    QString m_probePath;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_stderr;
};

// Reads a book on a second connection while the programs use it.
class BookReader {
public:
    explicit BookReader(const QString& file) : m_file(file) {}
    // Each row's values in the order of the select list.
    std::vector<QVariantList> rows(const QString& sql, const QVariantList& params = {}) const;
    QVariant value(const QString& sql, const QVariantList& params = {}) const;
    const QString& file() const { return m_file; }

private:
    QString m_file;
};

// One story: its display, its home and its pictures.
class Story {
public:
    enum Home { FreshHome, WizardBook };
    // `name` names the pictures' folder: <build>/test-output/stories/<name>.
    explicit Story(const QString& name, Home home = WizardBook);
    ~Story();
    Story(const Story&) = delete;
    Story& operator=(const Story&) = delete;

    const QString& name() const { return m_name; }
    QString display() const { return m_display; }
    QString home() const { return m_home; }
    QString file(const QString& relative) const { return m_home + u'/' + relative; }
    QString outputFolder() const { return m_output; }

    // The book's file the account book opens (the registered current book).
    QString bookFile() const;
    BookReader book() const { return BookReader(bookFile()); }

    // Saves the whole screen as <nn>-<label>.png; returns the file.
    QString shoot(const QString& label);

    // Waits until a window titled `title` of any program is shown on the
    // display, or until none is: for a program that another one started.
    void waitWindowShown(const QString& title, int ms = 20000);
    void waitWindowsGone(const QString& title, int ms = 20000);

    // Runs a helper program (xdotool, xclip ...) on the display; fails the
    // story when it cannot run or ends with an error.
    QByteArray run(const QString& program, const QStringList& args, const QByteArray& input = {},
                   int ms = 20000);
    // The files the programs asked the desktop to open (xdg-open), in order:
    // the story's stand-in only writes them down.
    QStringList openedFiles() const;
    // The environment the programs run in.
    QStringList programEnvironment() const;
    QString probePath(const QString& name) const;

private:
    void startDisplay();
    QString openedList() const;
    QString m_name;
    QString m_home;
    QString m_tempRoot;
    QString m_output;
    QString m_display;
    std::unique_ptr<QProcess> m_xvfb;
    int m_shots = 0;
};

// The wizard's book: a home in which the first-start wizard made a book
// through its pages, with the program closed once; made once per test run
// (the fixture StoryBook.MadeByTheFirstStartWizard), copied by each story.
QString WizardBookHome();
// Makes it into `target` (which must not exist).
void MakeWizardBookHome(const QString& target);
// Removes it, so that the next WizardBookHome() makes it again.
void RemoveWizardBookHome();

// Copies a folder's tree (files, folders and their modes; no symbolic
// links), leaving out the paths in `skip` (relative to `from`).
void CopyFolder(const QString& from, const QString& to, const QStringList& skip = {});

// Paths of the programs in the build tree.
QString ProgramPath(Program::Kind kind);

// Where every story's pictures go.
QString StoriesOutputRoot();

}  // namespace zk::story
