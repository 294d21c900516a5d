#pragma once
// Where a quoted literal, a quoted name or a comment of SQL text ends. The
// statement parser and the script splitter both step over these spans whole,
// so a ":" or a terminator inside them is never taken for syntax.
#include <QStringView>

namespace zk::db {

enum class SqlSpanKind { None, Quoted, LineComment, BlockComment };

struct SqlSpan {
    SqlSpanKind kind = SqlSpanKind::None;
    qsizetype end = 0;  // one past the span; a line comment stops before its line break
};

// The span that starts at i, or kind None (end == i) when none does there.
// An unterminated literal or comment runs to the end of the text.
inline SqlSpan sqlSpanAt(QStringView s, qsizetype i)
{
    const qsizetype n = s.size();
    if (i >= n) return {SqlSpanKind::None, i};
    const QChar c = s[i];
    if (c == u'\'' || c == u'"') {
        qsizetype j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return {SqlSpanKind::Quoted, j + 1};
            }
            ++j;
        }
        return {SqlSpanKind::Quoted, n};
    }
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        const qsizetype end = s.indexOf(u'\n', i);
        return {SqlSpanKind::LineComment, end < 0 ? n : end};
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
        return {SqlSpanKind::BlockComment, end < 0 ? n : end + 2};
    }
    return {SqlSpanKind::None, i};
}

}  // namespace zk::db
