#pragma once
// Find and replace in a rich-text page, without a window: the next hit from
// the selection, replacing the selection when it is a hit, and replacing
// every hit. A search runs from the selection to the end of the text (to its
// start when searching up) and does not wrap around.
#include <QString>
#include <QTextCursor>
#include <QTextDocument>

namespace zk::dayinfo {

struct TRichFindOptions {
    bool WholeWord = false;
    bool MatchCase = false;
    bool Down = true;
};

QTextDocument::FindFlags RichFindFlags(const TRichFindOptions& options);
// The hit after the selection (before it when searching up); a null cursor
// when there is none or the text is empty.
QTextCursor RichFindNext(const QTextDocument& doc, const QTextCursor& selection, const QString& text,
                         const TRichFindOptions& options);
// Whether the selection is a hit of `text` as the options compare.
bool RichSelectionMatches(const QTextCursor& selection, const QString& text, const TRichFindOptions& options);
// Replaces the selection with `with` when it is a hit, then finds the next
// hit after it; the hit, or a null cursor when none is left. `replaced` tells
// whether the selection was replaced.
QTextCursor RichReplace(QTextDocument& doc, const QTextCursor& selection, const QString& text, const QString& with,
                        const TRichFindOptions& options, bool& replaced);
// Replaces every hit from the start of the text as one undo step; the count.
int RichReplaceAll(QTextDocument& doc, const QString& text, const QString& with, const TRichFindOptions& options);
// The warning when the find dialog's search has no hit.
QString RichNotFoundMessage(const QString& text);

}  // namespace zk::dayinfo
