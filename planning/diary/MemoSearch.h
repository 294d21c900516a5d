#pragma once
// The diary search's data: the days whose diary text, picture, event title
// or schedule memo is set, newest first, optionally narrowed by a search
// text. Two modes: the database's LIKE (the user's "%" and "_" stay
// wildcards), and a fuzzy mode that reads the text as a regular expression
// ignoring letter case, character width and hiragana/katakana, applied to
// the fetched rows. Knows no window: the search window shows and forwards.
#include "ClientDataSet.h"
#include "Provider.h"

#include <QColor>
#include <QDate>
#include <QString>

#include <memory>

class TDatMod;
class TFuzzyRegExp;

// The longest LIKE parameter (a search text is at most half of it).
inline constexpr int MemoSearchLikeMaxLength = 8000;
inline constexpr int MemoSearchTextMaxLength = MemoSearchLikeMaxLength / 2 - 1;

// The search's statement; with `like`, the three conditions on the bound
// parameters PLAINMEMO, TITLE and MEMO.
QString MemoSearchSql(bool like);
// The LIKE parameter of a search text: "%" + text + "%", every "%" inside
// doubled, so the user's "%" still matches any characters.
QString MemoSearchLikeParam(const QString& text);
// The date cell: "yyyy/MM/dd aaa", a line break, a blank and the day's
// public-holiday name (empty when none).
QString MemoSearchDateText(const QDate& day);
// Red on Sundays and public holidays, blue on Saturdays, else black.
QColor MemoSearchDateColor(const QDate& day);

class TMemoSearchList {
public:
    explicit TMemoSearchList(TDatMod& dm);
    ~TMemoSearchList();
    TMemoSearchList(const TMemoSearchList&) = delete;
    TMemoSearchList& operator=(const TMemoSearchList&) = delete;

    // Runs the search: the list is closed, the statement rebuilt and opened,
    // filtered in fuzzy mode. A pattern that does not compile, or a match
    // stopped by the time limit, raises ERegExpError and leaves the list
    // closed. `timeLimit` is the matcher's limit per text.
    void Execute(const QString& text, bool fuzzy, int timeLimit = 0);
    // The date of a display row; invalid for a row out of range or without one.
    QDate DateAt(int row);

    zk::ds::TClientDataSet DiaryListClt;

private:
    bool filterRecord(const zk::ds::TRecordRef& rec);

    TDatMod& m_dm;
    std::unique_ptr<zk::ds::TDataSetProvider> m_prv;
    std::unique_ptr<TFuzzyRegExp> m_re;
    bool m_stopped = false;
    QString m_stopMessage;
    zk::ds::TField* m_plain = nullptr;
    zk::ds::TField* m_title = nullptr;
    zk::ds::TField* m_memo = nullptr;
};
