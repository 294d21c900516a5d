/*
 * Starts whole programs on a private virtual X display and drives them as a user would. A Story
 * holds the temporary home, the Xvfb server and the picture folder; a Program is one process
 * started in it and refers to it, so the Story has to live longer. What is on screen comes as JSON
 * from a socket the program serves and is parsed into a Screen; input goes back through xdotool,
 * xclip and X messages, aimed at rectangles and window ids from that Screen. Most actions poll
 * until a condition holds, then act on the snapshot that met it. Books are read directly by this
 * process, through the engine folder it shares with the programs. A step that cannot be done
 * throws StoryFailure.
 */
#include "StoryDriver.h"

#include "Connection.h"
#include "ConnectionString.h"
#include "MyRegistryIniFile.h"
#include "TestSupport.h"
#include "Query.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zk::story {
namespace {

// The display is made in this size with 24 bits of depth ("1600x1000x24"), the depth grabRoot()
// insists on. Widget rectangles and mouse positions are used as coordinates of this one screen.
constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;
// Between keys: a quick typist's pace.
constexpr int kKeyDelayMs = 40;

// Waits without blocking this process's Qt events, which QProcess needs in order to notice that a
// program has ended. The short sleep keeps the loop from spinning while no events arrive, and the
// wait may run a few milliseconds over.
void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

QRect rectOf(const QJsonObject& o)
{
    return QRect(o.value(u"x").toInt(), o.value(u"y").toInt(), o.value(u"w").toInt(), o.value(u"h").toInt());
}

// Keeps three cases apart: true, false, and no value at all when the key is absent or not a
// boolean. A widget that has no check mark is thus not taken for an unchecked one.
std::optional<bool> optionalBool(const QJsonObject& o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isBool()) return v.toBool();
    return std::nullopt;
}

// Unreadable JSON is no error here: it parses to an empty object and so to a Screen without
// widgets. In waitFor() such an answer usually just fails the condition and leads to the next
// look.
Screen parseScreen(const QByteArray& json)
{
    Screen s;
    const QJsonObject answer = QJsonDocument::fromJson(json).object();
    s.activeWindow = answer.value(u"active").toString();
    s.activeModal = answer.value(u"modal").toString();
    for (const QJsonValue& v : answer.value(u"widgets").toArray()) {
        const QJsonObject o = v.toObject();
        Widget w;
        w.name = o.value(u"name").toString();
        w.cls = o.value(u"class").toString();
        w.path = o.value(u"path").toString();
        w.window = o.value(u"window").toString();
        w.text = o.value(u"text").toString();
        w.action = o.value(u"action").toString();
        // JSON numbers arrive as doubles. An X window id has at most 32 bits, which a double holds
        // exactly, so the round trip loses nothing.
        w.wid = quint64(o.value(u"wid").toDouble());
        // Set when the probe sends a point of its own; otherwise the member keeps its default.
        if (o.contains(u"hx")) w.hit = QPoint(o.value(u"hx").toInt(), o.value(u"hy").toInt());
        w.rect = rectOf(o);
        w.top = o.value(u"top").toBool();
        w.modal = o.value(u"modal").toBool();
        w.focus = o.value(u"focus").toBool();
        // An absent "enabled" counts as enabled, unlike the flags above, where absent means false.
        // The same holds for items further down.
        w.enabled = o.value(u"enabled").toBool(true);
        w.checked = optionalBool(o, u"checked");
        for (const QJsonValue& iv : o.value(u"items").toArray()) {
            const QJsonObject io = iv.toObject();
            Item i;
            i.text = io.value(u"text").toString();
            i.name = io.value(u"name").toString();
            i.field = io.value(u"field").toString();
            i.title = io.value(u"title").toString();
            // An item that has no row or column gets -1, so a search for row 0 cannot hit it by
            // accident.
            i.row = io.value(u"row").toInt(-1);
            i.col = io.value(u"col").toInt(-1);
            i.rect = rectOf(io);
            i.current = io.value(u"current").toBool();
            i.selected = io.value(u"selected").toBool();
            i.checked = optionalBool(io, u"checked");
            i.enabled = io.value(u"enabled").toBool(true);
            // Numbers become text with at most 15 significant digits, which hides binary rounding:
            // 1078 gives "1078" and 0.1 gives "0.1". From 1e15 on the text switches to the
            // exponent form.
            for (const QJsonValue& value : io.value(u"values").toArray())
                i.values << (value.isDouble() ? QString::number(value.toDouble(), 'g', 15) : value.toString());
            w.items.push_back(i);
        }
        s.widgets.push_back(std::move(w));
    }
    return s;
}

// "Name" is the object name; "A/B/Name" names ancestors too, in order, not
// necessarily every one between.
bool nameMatches(const Widget& w, const QString& name)
{
    if (!name.contains(u'/')) return w.name == name;
    const QStringList wanted = name.split(u'/');
    if (w.name != wanted.last()) return false;
    const QStringList path = w.path.split(u'/');
    // Walks the path once from the outside in, looking for each wanted ancestor after the place of
    // the one before. "A/C" fits the path "W/A/B/C": A is found at 1, and B is simply passed over.
    // "B/A/C" does not fit: after B at 2 the search goes on at 3, where only the widget itself is
    // left.
    qsizetype at = 0;
    for (qsizetype i = 0; i + 1 < wanted.size(); ++i) {
        while (at < path.size() - 1 && path.at(at) != wanted.at(i)) ++at;
        // The last element of the path is the widget itself and has been compared above, so it
        // cannot also stand for an ancestor.
        if (at >= path.size() - 1) return false;
        ++at;
    }
    return true;
}

// A Qt window's X title carries the program's name after a dash.
QString titlePattern(const QString& title)
{
    // Anchored at both ends, so "Book" finds "Book" and "Book — Program" but not "Book list". The
    // title is escaped because dots or brackets in it would otherwise act as pattern characters.
    return u'^' + QRegularExpression::escape(title) + QStringLiteral("( \u2014 .*)?$");
}

QString buildDir()
{
    return QStringLiteral(ZK_BUILD_DIR);
}

// The engine folder (its private root and lock folder) of this process and
// of every program its stories start. The engine is set up once per process
// and keeps its folder, and a book may only be shared between processes that
// use the same lock folder: so one folder serves all the stories of a run of
// the driver, and it outlives each story's home. Removed at the process's end.
QString engineFolder()
{
    static const struct Folder {
        QString path;
        Folder()
        {
            // mkdtemp() writes the name it chose over the X's in place, so it needs a byte array
            // of its own that can be changed.
            QByteArray templ = QFile::encodeName(QDir::tempPath() + QStringLiteral("/zks-engine-XXXXXX"));
            if (!mkdtemp(templ.data())) throw StoryFailure(QStringLiteral("cannot make the engine folder"));
            path = QFile::decodeName(templ);
        }
        ~Folder() { QDir(path).removeRecursively(); }
    } folder;
    return folder.path;
}

}  // namespace

// Copies a tree. Entries of `skip` are paths relative to `from` and leave out the whole subtree:
// "a" skips "a" and "a/x" but not "ab". `from` must not end in a slash, as the relative path is
// cut one character after its length. A target file that already exists makes the copy fail, since
// QFile::copy() does not overwrite.
void CopyFolder(const QString& from, const QString& to, const QStringList& skip)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = source.mid(from.size() + 1);
        if (std::any_of(skip.begin(), skip.end(), [&](const QString& s) { return relative == s || relative.startsWith(s + u'/'); }))
            continue;
        const QString target = to + u'/' + relative;
        const QFileInfo info = it.fileInfo();
        // Tested before isDir(), which follows links: a link to a folder would otherwise be made
        // into a real folder. Links are left out of the copy altogether.
        if (info.isSymLink()) continue;
        if (info.isDir()) {
            QDir().mkpath(target);
            // mkpath() creates folders with default rights, so the source's are set by hand;
            // QFile::copy() carries them over for files by itself.
            QFile::setPermissions(target, QFile::permissions(source));
        } else if (!QFile::copy(source, target)) {
            throw StoryFailure(QStringLiteral("cannot copy %1 to %2").arg(source, target));
        }
    }
}

namespace {

// Text files of a copied home that name the home they were made in.
void rewriteHome(const QString& home, const QString& oldHome)
{
    // QDir::Hidden is needed for the descent too: without it the iterator would not enter .config,
    // where settings are kept.
    QDirIterator it(home, {QStringLiteral("*.ini"), QStringLiteral("*.conf")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly)) continue;
        QByteArray text = f.readAll();
        f.close();
        // Files that do not name the old home are not written at all, so they keep their content
        // and time.
        if (!text.contains(oldHome.toUtf8())) continue;
        text.replace(oldHome.toUtf8(), home.toUtf8());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            throw StoryFailure(QStringLiteral("cannot write %1").arg(f.fileName()));
    }
}

// Takes a picture of the whole display over a connection of its own, so it works whatever state
// the programs are in. Gives a null image when the display cannot be reached or the reply is not
// in the expected format; shoot() turns that into a test failure.
QImage grabRoot(const QString& display)
{
    xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return {};
    }
    // The screen description lives inside the connection's memory and is used until the image has
    // been built, so the disconnect has to come last.
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_get_image_cookie_t cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, 0, 0,
                                                        s->width_in_pixels, s->height_in_pixels, ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, nullptr);
    QImage image;
    // The code below reads four bytes per pixel with no padding between rows. For 1600 by 1000
    // pixels that needs 6,400,000 bytes; a shorter reply or another depth is refused, as it would
    // be read past its end or show wrong colours.
    if (reply && reply->depth == 24 &&
        xcb_get_image_data_length(reply) >= int(s->width_in_pixels) * s->height_in_pixels * 4) {
        // A QImage built on foreign memory does not own it. The copy() gives the image pixels of
        // its own before the reply is freed.
        image = QImage(xcb_get_image_data(reply), s->width_in_pixels, s->height_in_pixels,
                       int(s->width_in_pixels) * 4, QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    xcb_disconnect(c);
    return image;
}

// The 0 asks the server to create the atom if it does not exist yet. XCB_ATOM_NONE comes back when
// there is no reply.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// Asks a window to close in the way a window manager's close button does, so the program runs its
// normal close and may still ask a question or refuse. True means that the server accepted the
// event, not that the window is gone.
bool sendDeleteWindow(const QString& display, quint32 window)
{
    xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    // Sent with an empty event mask, the event goes to the client that created the window,
    // whatever events that client has selected. The braces zero the fields not set below.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom(c, "WM_PROTOCOLS");
    ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // Checked: the reply comes once the server has handled the request.
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev)));
    const bool sent = error == nullptr;
    std::free(error);
    xcb_disconnect(c);
    return sent;
}

}  // namespace

// ------------------------------------------------------------------ Widget

const Item* Widget::item(const QString& text) const
{
    // Compares the whole text and gives the first match. The pointer leads into this widget's own
    // items, so it is valid only while the widget lives and its items stay unchanged.
    for (const Item& i : items)
        if (i.text == text) return &i;
    return nullptr;
}

const Item* Widget::cell(int row, const QString& field) const
{
    // The column may be given by its field name or by its visible title, so callers can use
    // whichever the grid reports. Rows count from 0 as the probe numbers them.
    for (const Item& i : items)
        if (i.row == row && (i.field == field || i.title == field)) return &i;
    return nullptr;
}

std::vector<const Item*> Widget::rowItems(int row) const
{
    std::vector<const Item*> out;
    for (const Item& i : items)
        if (i.row == row) out.push_back(&i);
    return out;
}

// ------------------------------------------------------------------ Screen

const Widget* Screen::find(const QString& name, const QString& window) const
{
    // Gives the first match in the probe's order; an empty window title means any window. The
    // result points into this Screen, so a caller must keep the snapshot alive while using it.
    // waitWidget() returns a copy for that reason.
    for (const Widget& w : widgets)
        if (nameMatches(w, name) && (window.isEmpty() || w.window == window)) return &w;
    return nullptr;
}

std::vector<const Widget*> Screen::findAll(const QString& name, const QString& window) const
{
    std::vector<const Widget*> out;
    for (const Widget& w : widgets)
        if (nameMatches(w, name) && (window.isEmpty() || w.window == window)) out.push_back(&w);
    return out;
}

const Widget* Screen::inside(const QString& ancestor, const QString& cls) const
{
    // The path is split so that ancestors are compared as whole names: "Frame" does not match a
    // path through "FrameB". The ancestor's own entry, whose path contains its name too, is
    // excluded.
    for (const Widget& w : widgets)
        if (w.cls == cls && w.path.split(u'/').contains(ancestor) && w.name != ancestor) return &w;
    return nullptr;
}

const Widget* Screen::withText(const QString& text, const QString& cls) const
{
    for (const Widget& w : widgets)
        if (w.text == text && (cls.isEmpty() || w.cls == cls)) return &w;
    return nullptr;
}

const Widget* Screen::window(const QString& title) const
{
    // Title and top flag must both fit, because the widgets inside a window carry that window's
    // title as well.
    for (const Widget& w : widgets)
        if (w.top && w.window == title) return &w;
    return nullptr;
}

const Widget* Screen::focused() const
{
    for (const Widget& w : widgets)
        if (w.focus) return &w;
    return nullptr;
}

const Widget* Screen::button(const QString& text, const QString& window) const
{
    // The text alone is not enough, since a label or a field may show the same words. Besides the
    // four Qt classes, a class whose name ends in "Button" counts, which takes in derived button
    // types.
    static const QStringList kinds = {QStringLiteral("QPushButton"), QStringLiteral("QToolButton"),
                                      QStringLiteral("QRadioButton"), QStringLiteral("QCheckBox")};
    const Widget* found = nullptr;
    for (const Widget& w : widgets) {
        if (w.text != text || (!window.isEmpty() && w.window != window)) continue;
        if (!kinds.contains(w.cls) && !w.cls.endsWith(QStringLiteral("Button"))) continue;
        // Finds the top-level entry of the candidate's window through the shared window id. A
        // match in a modal window wins at once, as the windows behind it take no input: with "OK"
        // in the main window and in a message box, the message's button is returned even if it
        // comes later. Without a modal match the first one found stands.
        const Widget* top = nullptr;
        for (const Widget& t : widgets)
            if (t.top && t.wid == w.wid) top = &t;
        if (top && top->modal) return &w;
        if (!found) found = &w;
    }
    return found;
}

const Widget* Screen::actionButton(const QString& action) const
{
    for (const Widget& w : widgets)
        if (w.action == action) return &w;
    return nullptr;
}

const Widget* Screen::message(const QString& containing) const
{
    // Qt gives the text label of a QMessageBox this object name, so windows of other kinds are not
    // found here. Part of the text is enough.
    for (const Widget& w : widgets)
        if (w.name == QStringLiteral("qt_msgbox_label") && w.text.contains(containing)) return &w;
    return nullptr;
}

// Finds the fields beside a caption by their place on the screen, from left to right, so that the
// n-th one can be asked for. A field belongs to the caption if it is in the same window, its
// vertical middle lies within the caption's height and it starts no further left than the
// caption's right edge.
std::vector<const Widget*> Screen::labelledAll(const QString& label, const QString& cls) const
{
    // A label's text first; a radio button's or check box's caption else.
    const Widget* caption = nullptr;
    // If several labels carry this text, the last one in the probe's order is taken. For the radio
    // buttons and check boxes below it is the first.
    for (const Widget& w : widgets)
        if (w.cls == QStringLiteral("QLabel") && w.text == label) caption = &w;
    for (const Widget& w : widgets)
        if (!caption && (w.cls == QStringLiteral("QRadioButton") || w.cls == QStringLiteral("QCheckBox")) && w.text == label)
            caption = &w;
    if (!caption) return {};
    std::vector<const Widget*> found;
    for (const Widget& w : widgets) {
        if (&w == caption || w.wid != caption->wid || w.top) continue;
        if (!cls.isEmpty() && w.cls != cls) continue;
        // An example: a caption at top 100 and 20 high covers 100 to 119. A field at top 96 and 28
        // high has its middle at 109 and is on the line, although it sticks out above and below.
        const int middle = w.rect.center().y();
        if (middle < caption->rect.top() || middle > caption->rect.bottom() || w.rect.left() < caption->rect.right())
            continue;
        found.push_back(&w);
    }
    std::sort(found.begin(), found.end(), [](const Widget* a, const Widget* b) { return a->rect.left() < b->rect.left(); });
    return found;
}

const Widget* Screen::labelled(const QString& label, const QString& cls) const
{
    const std::vector<const Widget*> found = labelledAll(label, cls);
    return found.empty() ? nullptr : found.front();
}

const Widget* Screen::modalWindow() const
{
    for (const Widget& w : widgets)
        if (w.top && w.modal) return &w;
    return nullptr;
}

// Text for failure messages: one line for each window and an indented one for each widget with a
// name or a text. Bare containers are left out and long texts are cut at 60 characters, to keep
// the message readable.
QString Screen::describe() const
{
    QStringList lines;
    for (const Widget& w : widgets) {
        if (w.top) {
            lines << QStringLiteral("window \"%1\" (%2) %3,%4 %5x%6%7")
                         .arg(w.window, w.cls)
                         .arg(w.rect.x())
                         .arg(w.rect.y())
                         .arg(w.rect.width())
                         .arg(w.rect.height())
                         .arg(w.modal ? QStringLiteral(" modal") : QString());
            continue;
        }
        if (w.name.isEmpty() && w.text.isEmpty()) continue;
        lines << QStringLiteral("  %1 %2%3%4%5")
                     .arg(w.name.isEmpty() ? QStringLiteral("-") : w.name, w.cls,
                          w.text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(w.text.left(60)),
                          w.focus ? QStringLiteral(" [focus]") : QString(),
                          w.enabled ? QString() : QStringLiteral(" [disabled]"));
    }
    if (!activeWindow.isEmpty()) lines << QStringLiteral("active window: \"%1\"").arg(activeWindow);
    if (!activeModal.isEmpty()) lines << QStringLiteral("modal widget: %1").arg(activeModal);
    return lines.join(u'\n');
}

// ------------------------------------------------------------------ Story

QString StoriesOutputRoot()
{
    return buildDir() + QStringLiteral("/test-output/stories");
}

QString ProgramPath(Program::Kind kind)
{
    // There is no default case, so that a compiler can warn when a new kind is added without its
    // path. The return below serves values outside the enumeration.
    switch (kind) {
    case Program::AccountBook: return QStringLiteral(ZK_STORY_ACCOUNT_BOOK);
    case Program::DataSync: return QStringLiteral(ZK_STORY_DATA_SYNC);
    case Program::DataConverter: return QStringLiteral(ZK_STORY_DATA_CONVERTER);
    }
    return {};
}

Story::Story(const QString& name, Home home) : m_name(name)
{
    // Short: the probe's socket path must fit a socket address.
    const QString root = QDir::tempPath() + QStringLiteral("/zks-XXXXXX");
    QByteArray templ = QFile::encodeName(root);
    if (!mkdtemp(templ.data())) throw StoryFailure(QStringLiteral("cannot make a folder for the story"));
    m_tempRoot = QFile::decodeName(templ);
    m_home = m_tempRoot + QStringLiteral("/home");
    if (home == WizardBook) {
        const QString source = WizardBookHome();
        // The shared book is first built if need be, then copied, so a story changes its own copy.
        // The settings in it still name the home it was made in, which the file made-in records;
        // rewriteHome() turns those paths into this story's.
        CopyFolder(source + QStringLiteral("/home"), m_home);
        rewriteHome(m_home, QString::fromUtf8(zk::test::FileBytes(source + QStringLiteral("/made-in"))).trimmed());
    }
    for (const char* dir : {".config", ".local/share", ".cache", "Documents", "run"}) QDir().mkpath(file(QString::fromLatin1(dir)));
    // The runtime folder must belong to its user alone; Qt complains of wider rights.
    QFile::setPermissions(file(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The desktop's file opener (what a program hands a written workbook
    // to) is a stand-in that only writes down the file: no viewer starts on
    // the story's display, whatever the machine has installed.
    QDir().mkpath(m_tempRoot + QStringLiteral("/bin"));
    {
        QFile opener(m_tempRoot + QStringLiteral("/bin/xdg-open"));
        if (!opener.open(QIODevice::WriteOnly)) throw StoryFailure(QStringLiteral("cannot write the file opener"));
        // Appends one line for each file opened, which is what openedFiles() splits again. With
        // '%s' the name is printed as it is, even if it contains a percent sign or a backslash.
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + QFile::encodeName(openedList()) + "\"\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // This process reads the books through the same engine folder as the
    // programs, so that both share them.
    qputenv("ZUMIKA_ENGINE_DIR", QFile::encodeName(engineFolder()));

    m_output = StoriesOutputRoot() + u'/' + name;
    // Pictures of an earlier run are removed first. Two stories of the same name would therefore
    // delete each other's.
    QDir(m_output).removeRecursively();
    QDir().mkpath(m_output);
    startDisplay();
}

QString Story::openedList() const
{
    return m_tempRoot + QStringLiteral("/opened.txt");
}

QStringList Story::openedFiles() const
{
    return QString::fromUtf8(zk::test::FileBytes(openedList())).split(u'\n', Qt::SkipEmptyParts);
}

// The server gets three seconds to end by itself before it is killed. It goes before the folder,
// which holds its log. Programs should be gone by then, as they run on this display and in this
// home.
Story::~Story()
{
    if (m_xvfb) {
        m_xvfb->terminate();
        if (!m_xvfb->waitForFinished(3000)) {
            m_xvfb->kill();
            m_xvfb->waitForFinished(3000);
        }
    }
    if (!m_tempRoot.isEmpty()) QDir(m_tempRoot).removeRecursively();
}

void Story::startDisplay()
{
    // With -noreset the server keeps running unchanged when its last client leaves. That happens
    // here often, as xdotool and the picture taking connect just for a moment.
    m_xvfb = std::make_unique<QProcess>();
    m_xvfb->setProgram(QStringLiteral("Xvfb"));
    // The server picks a free display and writes its number to stdout once it
    // accepts connections.
    m_xvfb->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    m_xvfb->setStandardErrorFile(m_tempRoot + QStringLiteral("/xvfb.log"));
    m_xvfb->start();
    if (!m_xvfb->waitForStarted(10000))
        throw StoryFailure(QStringLiteral("cannot start Xvfb (package xvfb): %1").arg(m_xvfb->errorString()));
    QElapsedTimer t;
    t.start();
    QByteArray out;
    // The number may arrive in pieces, so reading goes on until the line is complete: "9" and then
    // "9\n" give ":99". A server that has already ended stops the wait at once, and its log
    // becomes the message.
    while (!out.contains('\n')) {
        if (t.elapsed() > 30000 || m_xvfb->state() == QProcess::NotRunning)
            throw StoryFailure(QStringLiteral("Xvfb gave no display: %1")
                                   .arg(QString::fromLocal8Bit(zk::test::FileBytes(m_tempRoot + QStringLiteral("/xvfb.log")))));
        m_xvfb->waitForReadyRead(100);
        out += m_xvfb->readAllStandardOutput();
    }
    m_display = u':' + QString::fromLatin1(out.trimmed());
}

// Two steps through the settings: CurrentData gives the name of the current book, and DataBaseList
// holds the connection string under that name. Only the database path of the parsed string is
// used.
QString Story::bookFile() const
{
    TMyRegistryIniFile settings(TIniFileName{file(QStringLiteral(".config/Rindel/ZumiVantor4.ini"))});
    const QString name = settings.ReadString(QStringLiteral("CurrentData"), QStringLiteral("Current"), QString());
    const QString connection = settings.ReadString(QStringLiteral("DataBaseList"), name, QString());
    if (name.isEmpty() || connection.isEmpty()) throw StoryFailure(QStringLiteral("no book is registered in the story's home"));
    TServerType type = TServerType::stLocal;
    QString server, port, user, password, database;
    bool interBase = false;
    ParseConnectionString(connection, type, server, port, user, password, database, interBase);
    return database;
}

// Files are numbered in the order they are taken, so a folder listing shows the story's course:
// the third picture with the label "typed" is 03-typed.png. The label becomes part of the file
// name and must not contain a slash. A picture that cannot be saved marks the test as failed but
// throws nothing, so that Program::fail() can still report its own reason.
QString Story::shoot(const QString& label)
{
    const QImage image = grabRoot(m_display);
    const QString path = m_output + QStringLiteral("/%1-%2.png").arg(++m_shots, 2, 10, QChar(u'0')).arg(label);
    if (image.isNull() || !image.save(path)) ADD_FAILURE() << "cannot save the screen as " << path.toStdString();
    return path;
}

// Runs a helper to its end and returns its output. Any exit code but 0 throws, so a command for
// which another code is a normal answer, such as xdotool's search, needs a process of its own. The
// helper gets the test run's environment with this story's display, not the programs' home or
// changed clock.
QByteArray Story::run(const QString& program, const QStringList& args, const QByteArray& input, int ms)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZUMIKA_ENGINE_DIR"), engineFolder());
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        throw StoryFailure(QStringLiteral("cannot run %1: %2 (scripts/setup.sh installs it)").arg(program, p.errorString()));
    if (!input.isEmpty()) p.write(input);
    // Ends the helper's input. One that reads until the end, as xclip does, would otherwise wait
    // for more.
    p.closeWriteChannel();
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        throw StoryFailure(QStringLiteral("%1 %2 did not end").arg(program, args.join(u' ')));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw StoryFailure(QStringLiteral("%1 %2 failed: %3")
                               .arg(program, args.join(u' '), QString::fromLocal8Bit(p.readAllStandardError())));
    return p.readAllStandardOutput();
}

// One socket for each program name. Two programs of the same kind cannot run side by side in a
// story, as the second would remove the first one's socket file when it starts.
QString Story::probePath(const QString& name) const
{
    return m_tempRoot + u'/' + name + QStringLiteral(".probe");
}

// Starts from the run's environment, takes out what would tie the program to the run or to a real
// desktop, and points its folders into the story's home. The platform is set to xcb so that real
// windows appear on the virtual display even when the run itself uses another platform.
QStringList Story::programEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing of the test run's own folders or of a desktop session.
    for (const char* name : {"ZK_TEST_OUTPUT", "QT_QPA_PLATFORM", "XAUTHORITY", "WAYLAND_DISPLAY",
                             "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
                             "LD_PRELOAD", "FAKETIME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("ZUMIKA_ENGINE_DIR"), engineFolder());
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), file(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), file(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), file(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), file(QStringLiteral("run")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // The story's own bin folder comes first, so its xdg-open is found before an installed one.
    env.insert(QStringLiteral("PATH"), m_tempRoot + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
    return env.toStringList();
}

// ------------------------------------------------------------------ Program

Program::Program(Story& story, Kind kind, const StartOptions& options) : m_story(story)
{
    const QString exe = ProgramPath(kind);
    // The file name also separates the probe sockets and logs of different programs in one story,
    // and it begins each failure message.
    m_name = QFileInfo(exe).fileName();
    if (!QFileInfo(exe).isExecutable()) fail(QStringLiteral("the program is not built: %1").arg(exe));
    m_probePath = story.probePath(m_name);
    // After a restart within a story the socket file of the earlier process may still lie there.
    // probeAsk() takes the file's existence as the sign that it can connect, so the old one has to
    // go.
    QFile::remove(m_probePath);
    QStringList env = story.programEnvironment();
    env << QStringLiteral("ZK_WIDGET_PROBE=") + m_probePath;
    if (!options.clock.isEmpty()) {
        // libfaketime in the program itself, so that its process is the program's.
        const QString lib = QStringLiteral(ZK_STORY_LIBFAKETIME);
        if (lib.isEmpty() || !QFileInfo::exists(lib))
            fail(QStringLiteral("libfaketime is missing (package faketime, scripts/setup.sh)"));
        // After what the run preloads already (eatmydata, the tests' ICU look-up).
        QString preload = lib;
        for (auto it = env.begin(); it != env.end();)
            if (it->startsWith(QStringLiteral("LD_PRELOAD="))) {
                preload = it->mid(11) + u':' + preload;
                it = env.erase(it);
            } else {
                ++it;
            }
        // The "@" makes the clock start at the given time and run on; without it the time would
        // stand still. The monotonic clock stays real, so that timers and timeouts inside the
        // program keep working as usual.
        env << QStringLiteral("LD_PRELOAD=") + preload << QStringLiteral("FAKETIME=@") + options.clock
            << QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC=1");
    }
    m_process = std::make_unique<QProcess>();
    m_process->setEnvironment(env);
    m_process->setWorkingDirectory(story.home());
    // The logs lie beside the home, not in it, and are appended to: a program started twice in a
    // story keeps the output of both runs in one file.
    m_process->setStandardOutputFile(story.home() + QStringLiteral("/../") + m_name + QStringLiteral(".out"),
                                     QIODevice::Append);
    m_process->setStandardErrorFile(story.home() + QStringLiteral("/../") + m_name + QStringLiteral(".err"),
                                    QIODevice::Append);
    m_process->start(exe, options.args);
    if (!m_process->waitForStarted(20000)) fail(QStringLiteral("cannot start: %1").arg(m_process->errorString()));
    // The first window gets a full minute, as a cold start may take long. A program expected to
    // show no window is started with this option off.
    if (options.waitForWindow)
        waitFor([](const Screen& s) { return std::any_of(s.widgets.begin(), s.widgets.end(), [](const Widget& w) { return w.top; }); },
                QStringLiteral("a window of %1").arg(m_name), 60000);
}

// Kills without asking, so whatever the program had not saved is lost. A story that checks what
// the close does must close the window and wait for the exit itself before this point.
Program::~Program()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
}

QString Program::errors()
{
    return QString::fromLocal8Bit(zk::test::FileBytes(m_story.home() + QStringLiteral("/../") + m_name + QStringLiteral(".err")));
}

// Never returns, which callers such as waitFor() rely on. The picture is taken first, while the
// display still shows the state that failed. At most the last 3000 characters of stderr are added;
// before the process exists there are none.
void Program::fail(const QString& message)
{
    m_story.shoot(QStringLiteral("FAILED"));
    QString text = m_name + QStringLiteral(": ") + message;
    const QString err = m_process ? errors().right(3000) : QString();
    if (!err.trimmed().isEmpty()) text += QStringLiteral("\n--- its stderr:\n") + err;
    throw StoryFailure(text);
}

bool Program::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 Program::pid() const
{
    return m_process ? m_process->processId() : 0;
}

// Sends one request line over a fresh connection and expects one line back. It keeps trying until
// the time is up, because during the start the socket does not exist yet and a busy program may
// answer late. A program that has ended fails at once instead of using up the time.
QString Program::probeAsk(const QByteArray& request, int ms)
{
    QElapsedTimer t;
    t.start();
    while (true) {
        if (!running())
            fail(QStringLiteral("ended (exit code %1) while its window was asked for").arg(m_process->exitCode()));
        if (QFileInfo::exists(m_probePath)) {
            QLocalSocket socket;
            socket.connectToServer(m_probePath);
            // Connecting gets at least a second even when little time is left, so a call may take
            // somewhat longer than `ms`.
            if (socket.waitForConnected(std::max<int>(1000, ms - int(t.elapsed())))) {
                socket.write(request + '\n');
                QByteArray answer;
                while (!answer.endsWith('\n') && t.elapsed() < ms && socket.state() == QLocalSocket::ConnectedState) {
                    socket.waitForReadyRead(std::max<int>(50, int(ms - t.elapsed())));
                    answer += socket.readAll();
                }
                // An answer without its line end was cut off; it is dropped and the whole request
                // is made again.
                if (answer.endsWith('\n')) return QString::fromUtf8(answer);
            }
        }
        if (t.elapsed() >= ms) fail(QStringLiteral("its widget probe gave no answer within %1 ms").arg(ms));
        pause(50);
    }
}

Screen Program::screen()
{
    return parseScreen(probeAsk("widgets", 30000).toUtf8());
}

// Polls until `done` accepts a snapshot and returns that very one. Callers can therefore repeat
// the same look-up in the result without testing for null. The condition is tested at least once,
// even with a time of 0, and it may keep state between looks, as clickMenu() does.
Screen Program::waitFor(const std::function<bool(const Screen&)>& done, const QString& what, int ms)
{
    QElapsedTimer t;
    t.start();
    Screen s;
    while (true) {
        // The probe gets at least five seconds for each answer, so that a program busy for a
        // moment near the end of the wait is not reported as silent.
        s = parseScreen(probeAsk("widgets", std::max<int>(5000, ms - int(t.elapsed()))).toUtf8());
        if (done(s)) return s;
        if (t.elapsed() >= ms) break;
        pause(40);
    }
    fail(QStringLiteral("waited %1 ms for %2; the screen showed:\n%3").arg(ms).arg(what, s.describe()));
}

// Waits until the widget exists and is enabled, since a click on a disabled one would be lost. The
// result is a copy because the snapshot ends with this method.
Widget Program::waitWidget(const QString& name, const QString& window, int ms)
{
    const Screen s = waitFor(
        [&](const Screen& s) {
            const Widget* w = s.find(name, window);
            return w && w->enabled;
        },
        QStringLiteral("the widget %1%2").arg(name, window.isEmpty() ? QString() : QStringLiteral(" in \"%1\"").arg(window)), ms);
    return *s.find(name, window);
}

Widget Program::waitWindow(const QString& title, int ms)
{
    const Screen s = waitFor([&](const Screen& s) { return s.hasWindow(title); },
                             QStringLiteral("the window \"%1\"").arg(title), ms);
    return *s.window(title);
}

void Program::waitWindowGone(const QString& title, int ms)
{
    waitFor([&](const Screen& s) { return !s.hasWindow(title); }, QStringLiteral("the window \"%1\" to close").arg(title), ms);
}

Widget Program::waitText(const QString& name, const QString& text, const QString& window, int ms)
{
    const Screen s = waitFor(
        [&](const Screen& s) {
            const Widget* w = s.find(name, window);
            return w && w->text == text;
        },
        QStringLiteral("%1 to show \"%2\"").arg(name, text), ms);
    return *s.find(name, window);
}

void Program::click(const QString& name, const QString& window)
{
    click(waitWidget(name, window));
}

void Program::choose(const Widget& combo, const QString& text)
{
    // Clicks near the right edge, where the arrow is: a box ending at 300 is clicked at 292. In
    // the middle of an editable box the click would go into its text and open nothing.
    clickAt(QPoint(combo.rect.right() - 8, combo.rect.center().y()));
    // The open list is a pop-up of its own, recognised by the class of Qt's list view and by
    // holding the entry. It is looked up anew in each snapshot, because pointers into an older one
    // do not show where the entry is now.
    const auto list = [&](const Screen& s) -> const Widget* {
        for (const Widget& w : s.widgets)
            if (w.cls == QStringLiteral("QComboBoxListView") && w.item(text)) return &w;
        return nullptr;
    };
    const Screen s = waitFor([&](const Screen& s) { return list(s) != nullptr; },
                             QStringLiteral("the list of the combo box %1 with \"%2\"").arg(combo.path, text));
    // A long list is scrolled with the wheel until the entry is in sight;
    // an entry's rectangle may reach past a narrow list: its visible part
    // is clicked.
    Screen now = s;
    for (int turns = 0;; ++turns) {
        const Widget* shown = list(now);
        if (!shown) fail(QStringLiteral("the list of the combo box %1 closed").arg(combo.path));
        // The part of the entry that lies inside the list. Out of sight it is empty, with a height
        // of 0; with 3 of 20 pixels showing, scrolling goes on, and from 4 on its centre is
        // clicked.
        const QRect visible = shown->item(text)->rect.intersected(shown->rect);
        if (visible.height() >= 4) {
            clickAt(visible.center());
            break;
        }
        // Bounds the loop for a list that does not scroll: after 41 turns of the wheel the story
        // fails.
        if (turns > 40) fail(QStringLiteral("the entry \"%1\" of the combo box %2 does not come into sight").arg(text, combo.path));
        // X reports the wheel as buttons: 4 scrolls up and 5 down. The direction is chosen anew on
        // each turn from where the entry lies.
        clickAt(shown->rect.center(), shown->item(text)->rect.top() < shown->rect.top() ? 4 : 5);
        now = screen();
    }
    // The box is found again by path and rectangle together, as several boxes may share a path. It
    // must therefore stay in place when its value changes.
    waitFor(
        [&](const Screen& s) {
            for (const Widget& w : s.widgets)
                if (w.path == combo.path && w.rect == combo.rect) return w.text == text;
            return false;
        },
        QStringLiteral("the combo box %1 to show \"%2\"").arg(combo.path, text));
}

void Program::choose(const QString& comboName, const QString& text, const QString& window)
{
    choose(waitWidget(comboName, window), text);
}

void Program::clickButton(const QString& text, const QString& window)
{
    const Screen s = waitFor(
        [&](const Screen& s) {
            const Widget* b = s.button(text, window);
            return b && b->enabled;
        },
        QStringLiteral("a button \"%1\"").arg(text));
    click(*s.button(text, window));
}

void Program::clickAction(const QString& action)
{
    const Screen s = waitFor(
        [&](const Screen& s) {
            const Widget* b = s.actionButton(action);
            return b && b->enabled;
        },
        QStringLiteral("the button of %1").arg(action));
    click(*s.actionButton(action));
}

QString Program::waitMessage(const QString& containing, int ms)
{
    const Screen s = waitFor([&](const Screen& s) { return s.message(containing) != nullptr; },
                             QStringLiteral("a message \"%1\"").arg(containing), ms);
    return s.message(containing)->text;
}

void Program::answerMessage(const QString& containing, const QString& button)
{
    const Screen s = waitFor([&](const Screen& s) { return s.message(containing) != nullptr; },
                             QStringLiteral("a message \"%1\"").arg(containing));
    // The window id ties the button and the final wait to this one message. A button of the same
    // name elsewhere is not taken, and another window showing the same text does not prolong the
    // wait.
    const quint64 box = s.message(containing)->wid;
    const Widget* target = nullptr;
    for (const Widget& w : s.widgets)
        if (w.wid == box && w.text == button && w.cls.endsWith(QStringLiteral("Button"))) target = &w;
    // Fails without waiting: the message is already on the screen, so its buttons are expected in
    // the same snapshot.
    if (!target) fail(QStringLiteral("the message \"%1\" has no button \"%2\"").arg(containing, button));
    click(*target);
    waitFor(
        [&](const Screen& s) {
            return std::none_of(s.widgets.begin(), s.widgets.end(), [&](const Widget& w) { return w.top && w.wid == box; });
        },
        QStringLiteral("the message \"%1\" to close").arg(containing));
}

void Program::clickAt(QPoint p, int button)
{
    m_story.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                                            QStringLiteral("click"), QString::number(button)});
}

// Both clicks come from a single xdotool call, 80 ms apart, well within Qt's usual limit of 400
// ms. Two separate calls could fall too far apart and count as single clicks.
void Program::doubleClick(const Widget& w)
{
    m_story.run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(w.center().x()), QString::number(w.center().y()),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
}

void Program::doubleClick(const Item& i)
{
    Widget w;
    w.rect = i.rect;
    doubleClick(w);
}

void Program::clickItem(const QString& name, const QString& text, const QString& window)
{
    const Screen s = waitFor(
        [&](const Screen& s) {
            const Widget* w = s.find(name, window);
            return w && w->item(text);
        },
        QStringLiteral("an item \"%1\" in %2").arg(text, name));
    click(*s.find(name, window)->item(text));
}

void Program::clickMenu(const QString& text)
{
    // A pop-up menu before a menu bar: the entry just opened is the one meant.
    const auto entry = [&](const Screen& s) -> const Item* {
        for (const QString cls : {QStringLiteral("QMenu"), QStringLiteral("QMenuBar")})
            for (const Widget& w : s.widgets)
                if (w.cls == cls)
                    if (const Item* i = w.item(text); i && i->enabled) return i;
        return nullptr;
    };
    // A menu that fills itself as it opens (a tool bar's » menu takes the
    // bar's hidden commands) may still move its entries after it is first
    // seen: the entry is clicked once two looks find it at the same place.
    QRect seen;
    // It takes at least two looks, since `seen` starts as an empty rectangle. An entry seen at 40,
    // then at 62 and again at 62 is accepted on the third look, and the snapshot returned holds
    // its final place.
    const Screen s = waitFor(
        [&](const Screen& s) {
            const Item* i = entry(s);
            if (!i) return false;
            const bool still = i->rect == seen;
            seen = i->rect;
            return still;
        },
        QStringLiteral("a menu entry \"%1\"").arg(text));
    click(*entry(s));
}

// The keys go to whatever has the focus on the display, not to a widget of this program in
// particular, so the focus has to be right before the call. Names are xdotool's, such as "Return"
// or "ctrl+a".
void Program::key(const QStringList& keys)
{
    m_story.run(QStringLiteral("xdotool"),
                QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(kKeyDelayMs)} + keys);
}

void Program::type(const QString& text)
{
    // Only the characters from space to tilde pass. A tab or line break is refused as well and has
    // to be sent through key(), where its effect on the focus is visible in the story.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            fail(QStringLiteral("type() takes ASCII only, \"%1\" is to be pasted").arg(text));
    // The "--" ends the options, so that a text starting with a minus, such as "-250", is typed
    // and not read as an option.
    m_story.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                            QString::number(kKeyDelayMs), QStringLiteral("--"), text});
}

void Program::paste(const QString& text)
{
    // xclip keeps serving the clipboard in the background until another
    // owner takes it. Its background half takes the clipboard after the
    // command has returned, so the text is read back until it is there,
    // before the keys ask for it.
    m_story.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")},
                text.toUtf8());
    QElapsedTimer t;
    t.start();
    for (;;) {
        QString back, error;
        // Until the clipboard has an owner, xclip ends with an error and run() throws. Here that
        // means "not yet", so the error is only kept for the message. The text of an earlier paste
        // is not accepted either, as the comparison below asks for the new one.
        try {
            back = QString::fromUtf8(m_story.run(QStringLiteral("xclip"),
                                                 {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                  QStringLiteral("-t"), QStringLiteral("UTF8_STRING"), QStringLiteral("-o")}));
        } catch (const StoryFailure& e) {
            error = QString::fromStdString(e.what());
        }
        if (back == text) break;
        if (t.elapsed() > 5000)
            fail(QStringLiteral("the clipboard does not hold \"%1\" (%2)").arg(text, error.isEmpty() ? back : error));
        QThread::msleep(20);
    }
    key(QStringLiteral("ctrl+v"));
}

void Program::enter(const QString& text)
{
    // Typing sends real key strokes and is preferred where it can be used; one character outside
    // printable ASCII sends the whole text by the clipboard.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7e; });
    if (ascii)
        type(text);
    else
        paste(text);
}

void Program::fill(const QString& name, const QString& text, const QString& window)
{
    click(name, window);
    // Selects the old content, so that the new text replaces it instead of being added to it.
    key(QStringLiteral("ctrl+a"));
    enter(text);
}

namespace {

// Asks the display itself, not a probe, so it finds visible windows of any program, also one that
// has no probe or is not answering. The ids are in xdotool's order; an empty list means that
// nothing matched.
QList<quint32> windowIds(Story& story, const QString& title)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), story.display());
    p.setProcessEnvironment(env);
    // No match is an exit code of 1, not a failure here.
    p.start(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern(title)});
    if (!p.waitForStarted(10000) || !p.waitForFinished(20000)) throw StoryFailure(QStringLiteral("xdotool search did not run"));
    QList<quint32> ids;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) ids << line.trimmed().toUInt();
    return ids;
}

}  // namespace

// Belongs to the Story because the window may come from a process without a Program object. For
// the same reason it takes its own picture on failure and has no stderr to add.
void Story::waitWindowShown(const QString& title, int ms)
{
    QElapsedTimer t;
    t.start();
    while (windowIds(*this, title).isEmpty()) {
        if (t.elapsed() > ms) {
            shoot(QStringLiteral("FAILED"));
            throw StoryFailure(QStringLiteral("waited %1 ms for a window \"%2\" on the display").arg(ms).arg(title));
        }
        QThread::msleep(100);
    }
}

void Story::waitWindowsGone(const QString& title, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!windowIds(*this, title).isEmpty()) {
        if (t.elapsed() > ms) {
            shoot(QStringLiteral("FAILED"));
            throw StoryFailure(QStringLiteral("a window \"%1\" still shown after %2 ms").arg(title).arg(ms));
        }
        QThread::msleep(100);
    }
}

// Sends the request to each visible window with this title and returns at once. It does not wait
// for the closing, because the program may ask a question first; the caller waits for whichever
// comes.
void Program::closeWindow(const QString& title)
{
    const QList<quint32> ids = windowIds(m_story, title);
    if (ids.isEmpty()) fail(QStringLiteral("no window \"%1\" to close").arg(title));
    for (quint32 id : ids)
        if (!sendDeleteWindow(m_story.display(), id)) fail(QStringLiteral("cannot reach the display to close \"%1\"").arg(title));
}

void Program::closeWindow(const Widget& window)
{
    // An id of 0 means that the widget carries no X window, so there is nothing to send to.
    if (!window.wid || !sendDeleteWindow(m_story.display(), quint32(window.wid)))
        fail(QStringLiteral("cannot close the window \"%1\"").arg(window.window));
}

void Program::placeWindow(const Widget& window, const QRect& place)
{
    const QString id = QString::number(window.wid);
    m_story.run(QStringLiteral("xdotool"),
                {QStringLiteral("windowmove"), id, QString::number(place.x()), QString::number(place.y()),
                 QStringLiteral("windowsize"), id, QString::number(place.width()), QString::number(place.height())});
}

// Raises the window and sets the input focus on it directly, which needs no window manager. With
// several matches the first one is taken.
void Program::focusWindow(const QString& title)
{
    const QList<quint32> ids = windowIds(m_story, title);
    if (ids.isEmpty()) fail(QStringLiteral("no window \"%1\" to focus").arg(title));
    m_story.run(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), QString::number(ids.first())});
    m_story.run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(ids.first())});
}

// Gives the exit code, or -1 if the program crashed, so a crash differs from a normal end with 0.
// It does not ask the program to end; that must have happened before. If it is still running when
// the time is up, the story fails.
int Program::waitForExit(int ms)
{
    QElapsedTimer t;
    t.start();
    while (running() && t.elapsed() < ms) {
        m_process->waitForFinished(50);
        QCoreApplication::processEvents();
    }
    if (running()) fail(QStringLiteral("did not end within %1 ms").arg(ms));
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

// ------------------------------------------------------------------ BookReader

std::vector<QVariantList> BookReader::rows(const QString& sql, const QVariantList& params) const
{
    // Each call opens its own connection, reads the whole result into memory and closes again.
    // Nothing of this process stays open in the book between calls, and a repeated call reads
    // afresh, which is what the polling in the stories needs.
    zk::db::ConnectionParams p;
    p.database = m_file;
    zk::db::Connection connection(p);
    std::vector<QVariantList> out;
    try {
        connection.open();
        zk::db::Query q(connection);
        q.setSql(sql);
        // Values are bound by position from 0: the first one goes to the first "?" in the
        // statement.
        for (int i = 0; i < params.size(); ++i) q.param(i).setValue(params.at(i));
        q.open();
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.fieldCount(); ++i) row << q.field(i).asVariant();
            out.push_back(row);
        }
        q.close();
        connection.close();
    } catch (const std::exception& e) {
        throw StoryFailure(QStringLiteral("cannot read the book %1: %2").arg(m_file, QString::fromUtf8(e.what())));
    }
    return out;
}

QVariant BookReader::value(const QString& sql, const QVariantList& params) const
{
    const auto r = rows(sql, params);
    // No row gives an invalid QVariant, which reads as an empty text or 0. A caller that must tell
    // this from a stored value has to ask isValid().
    return r.empty() || r.front().isEmpty() ? QVariant() : r.front().front();
}

// ------------------------------------------------------------------ the wizard's book

namespace {

QString wizardBookFolder()
{
    return buildDir() + QStringLiteral("/story-book");
}

}  // namespace

// Builds the book with the wizard once and keeps it in the build folder for later runs, as each
// story needs only a copy. It is made anew when the program is newer than the made-in file, so a
// rebuilt program does not work on a book made by its predecessor.
QString WizardBookHome()
{
    const QString folder = wizardBookFolder();
    const QString ready = folder + QStringLiteral("/made-in");
    const QDateTime program = QFileInfo(ProgramPath(Program::AccountBook)).lastModified();
    const auto fresh = [&] { return QFileInfo(ready).exists() && QFileInfo(ready).lastModified() >= program; };
    if (fresh()) return folder;
    QDir().mkpath(QFileInfo(folder).path());
    QLockFile lock(folder + QStringLiteral(".lock"));
    // With 0 a lock is not taken over merely because it is old. Qt's default of 30 seconds could
    // be shorter than the time the wizard needs.
    lock.setStaleLockTime(0);
    if (!lock.lock()) throw StoryFailure(QStringLiteral("cannot lock %1").arg(folder));
    // Looked at again under the lock: while this process waited, another one may have made the
    // book.
    if (fresh()) return folder;
    // Built beside its final place and moved there by a rename. The first look above takes no
    // lock, so a half-made book must not be visible under the final name. Remains of an
    // interrupted attempt are removed first.
    const QString making = folder + QStringLiteral(".making");
    QDir(making).removeRecursively();
    MakeWizardBookHome(making);
    // The old folder has to go first, as the rename does not replace a folder that has content.
    QDir(folder).removeRecursively();
    if (!QDir().rename(making, folder)) throw StoryFailure(QStringLiteral("cannot put %1 in place").arg(folder));
    return folder;
}

// Takes the same lock as the making, so the folder is not removed while another process puts a new
// one in place. The next call of WizardBookHome() then builds the book from the start.
void RemoveWizardBookHome()
{
    QLockFile lock(wizardBookFolder() + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock()) throw StoryFailure(QStringLiteral("cannot lock %1").arg(wizardBookFolder()));
    QDir(wizardBookFolder()).removeRecursively();
}

}  // namespace zk::story
