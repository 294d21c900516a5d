#pragma once
// Rules of the sync program's window that need no window: the log's
// folding of repeated messages, and the start switch that makes the program
// start the account book when it closes.
#include <QString>
#include <QStringList>

namespace SyncLog {
// The log after adding `text`: nothing for an empty text; when the last
// line begins with the text, that line becomes the text, a blank and a
// counter (the rest of the old line, read as a number, 1 when it is none,
// plus 1); else a new line. A message repeated three times reads as one
// line: the text, a blank and 3.
void AddLogLine(QStringList& lines, const QString& text);
}  // namespace SyncLog

// Whether the arguments (without the program) hold the switch "E" with the
// prefix "-" or "/", in either case.
bool HasStartKakeiboSwitch(const QStringList& arguments);
