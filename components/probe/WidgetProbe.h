#pragma once
// A window onto the program for the tests that drive it from outside, as a
// user does, through the X server. When the environment variable
// ZK_WIDGET_PROBE names a socket path, the program listens there and
// answers each request line "widgets" with one line of JSON: every visible
// window and widget with its object name, class, screen rectangle, focus,
// enabled state and the text it shows, and the items of tab bars, menus and
// grids (their cells with their texts and rectangles), and the class of
// the event dispatcher the program runs on. It changes nothing
// in the program and answers nothing else; without the variable it does
// nothing at all.
class QCoreApplication;

namespace zk {

// Starts the probe when the environment asks for it; call once after the
// application object exists.
void StartWidgetProbe(QCoreApplication& app);

}  // namespace zk
