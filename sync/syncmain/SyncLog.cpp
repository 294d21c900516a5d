/*
 * Folds repeated log messages into a counter and looks for a start switch, keeping no state of its
 * own.
 */
#include "SyncLog.h"

namespace SyncLog {
void AddLogLine(QStringList& lines, const QString& text)
{
    if (text.isEmpty()) return;
    if (!lines.isEmpty() && lines.last().startsWith(text)) {
        bool ok = false;
        // With the text "Error", the last line "Error" becomes "Error 2", and "Error 2" becomes
        // "Error 3".
        const int n = lines.last().mid(text.size()).trimmed().toInt(&ok);
        lines.last() = text + u' ' + QString::number((ok ? n : 1) + 1);
        return;
    }
    lines << text;
}
}  // namespace SyncLog

bool HasStartKakeiboSwitch(const QStringList& arguments)
{
    for (const QString& a : arguments)
        if (a.size() == 2 && (a[0] == u'-' || a[0] == u'/') && a[1].toUpper() == u'E') return true;
    return false;
}
