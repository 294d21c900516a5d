/*
 * Searches and replacements on a QTextDocument, driven by cursors and an options struct.
 * RichReplace first lets RichSelectionMatches confirm the selection, then hands the cursor to
 * RichFindNext for the following hit. RichReplaceAll ignores the selection and walks the document
 * from its start.
 */
#include "RichFind.h"

namespace zk::dayinfo {

QTextDocument::FindFlags RichFindFlags(const TRichFindOptions& options)
{
    QTextDocument::FindFlags f;
    if (options.WholeWord) f |= QTextDocument::FindWholeWords;
    if (options.MatchCase) f |= QTextDocument::FindCaseSensitively;
    if (!options.Down) f |= QTextDocument::FindBackward;
    return f;
}

QTextCursor RichFindNext(const QTextDocument& doc, const QTextCursor& selection, const QString& text,
                         const TRichFindOptions& options)
{
    if (text.isEmpty()) return {};
    // Down starts behind the selection, up before it, so a selected hit is
    // not found again.
    const int from = options.Down ? selection.selectionEnd() : selection.selectionStart();
    return doc.find(text, from, RichFindFlags(options));
}

bool RichSelectionMatches(const QTextCursor& selection, const QString& text, const TRichFindOptions& options)
{
    if (!selection.hasSelection() || text.isEmpty()) return false;
    const QTextDocument* doc = selection.document();
    if (!doc) return false;
    // The direction is forced down because an upward search would look before the selection's
    // start and miss the selection itself. With WholeWord set, "cat" selected inside "catalog"
    // fails here: the search skips it, and a later hit has a different start.
    TRichFindOptions down = options;
    down.Down = true;
    const QTextCursor hit = doc->find(text, selection.selectionStart(), RichFindFlags(down));
    return !hit.isNull() && hit.selectionStart() == selection.selectionStart() &&
           hit.selectionEnd() == selection.selectionEnd();
}

QTextCursor RichReplace(QTextDocument& doc, const QTextCursor& selection, const QString& text, const QString& with,
                        const TRichFindOptions& options, bool& replaced)
{
    replaced = false;
    QTextCursor at = selection;
    if (RichSelectionMatches(selection, text, options)) {
        at.insertText(with);  // keeps the character format of the replaced text
        replaced = true;
    }
    // After a replacement the cursor stands behind the new text with nothing selected, so a
    // downward search does not look inside it.
    return RichFindNext(doc, at, text, options);
}

int RichReplaceAll(QTextDocument& doc, const QString& text, const QString& with, const TRichFindOptions& options)
{
    if (text.isEmpty()) return 0;
    TRichFindOptions down = options;
    down.Down = true;
    int count = 0;
    QTextCursor edit(&doc);
    // The edit block belongs to the document, so it also groups the edits made through `hit`; it
    // must be closed by endEditBlock on the way out.
    edit.beginEditBlock();
    QTextCursor hit = doc.find(text, 0, RichFindFlags(down));
    while (!hit.isNull()) {
        hit.insertText(with);
        ++count;
        // Behind the replacement, so a replacement holding the text is not replaced again.
        hit = doc.find(text, hit.position(), RichFindFlags(down));
    }
    edit.endEditBlock();
    return count;
}

QString RichNotFoundMessage(const QString& text)
{
    return QStringLiteral("\"%1\" は見つかりません。").arg(text);
}

}  // namespace zk::dayinfo
