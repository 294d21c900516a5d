#pragma once

class QCoreApplication;

namespace zk {

// Puts Qt's own Japanese texts in place (the buttons of the file, print and
// input dialogs, the context menus of edit boxes), so that they read like the
// rest of the program. False when the installed translations have none.
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace zk
