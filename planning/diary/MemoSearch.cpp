#include "MemoSearch.h"

#include "DataUtilityHoliday.h"
#include "DatMod.h"
#include "DiaryList.h"
#include "FuzzyRegExp.h"

#include <QScopeGuard>
#include <QStringList>

using zk::ds::TField;
using zk::ds::TFieldType;

QString MemoSearchSql(bool like)
{
    QStringList sql;
    // Every day with a row in either table, then both rows joined to it, so
    // a day with only one of the two counts too; deleted rows take no part.
    // (A full join of the two filtered tables gives the same rows, but the
    // engine runs it without the keys: thirty times slower on ten years.)
    sql << QStringLiteral("SELECT D.RECDATE, N.PLAINMEMO, N.THUMBNAIL, S.TITLE, S.MEMO")
        << QStringLiteral("FROM (SELECT RECDATE FROM DIARY WHERE DELETED = False")
        << QStringLiteral("      UNION SELECT RECDATE FROM SCHEDULE WHERE DELETED = False) D")
        << QStringLiteral("  LEFT OUTER JOIN DIARY N ON N.RECDATE = D.RECDATE AND N.DELETED = False")
        << QStringLiteral("  LEFT OUTER JOIN SCHEDULE S ON S.RECDATE = D.RECDATE AND S.DELETED = False")
        << QStringLiteral("WHERE ((N.PLAINMEMO IS NOT NULL AND N.PLAINMEMO <> '') OR N.THUMBNAIL IS NOT NULL")
        << QStringLiteral("    OR (S.TITLE IS NOT NULL AND S.TITLE <> '') OR (S.MEMO IS NOT NULL AND S.MEMO <> ''))");
    // The engine would give the parameters the width of their column and
    // refuse a search text longer than a title.
    if (like)
        sql << QStringLiteral("  AND (N.PLAINMEMO LIKE :PLAINMEMO OR S.TITLE LIKE CAST(:TITLE AS VARCHAR(%1))"
                              " OR S.MEMO LIKE CAST(:MEMO AS VARCHAR(%1)))")
                   .arg(MemoSearchLikeMaxLength);
    sql << QStringLiteral("ORDER BY 1 DESC");
    return sql.join(u'\n');
}

QString MemoSearchLikeParam(const QString& text)
{
    QString inner = text;
    inner.replace(u'%', QStringLiteral("%%"));
    return u'%' + inner + u'%';
}

QString MemoSearchDateText(const QDate& day)
{
    if (!day.isValid()) return {};
    static const QString week = QStringLiteral("月火水木金土日");  // Qt: Monday 1 .. Sunday 7
    return day.toString(QStringLiteral("yyyy/MM/dd")) + u' ' + week[day.dayOfWeek() - 1] + u'\n' + u' ' +
           GetHoliDayName(day);
}

QColor MemoSearchDateColor(const QDate& day)
{
    if (const PHoliDayRec rec = FindHoliDayRec(day); rec && rec->HoliDayType.Contains(hdPublic))
        return QColor(255, 0, 0);
    if (day.dayOfWeek() == Qt::Sunday) return QColor(255, 0, 0);
    if (day.dayOfWeek() == Qt::Saturday) return QColor(0, 0, 255);
    return QColor(0, 0, 0);
}

TMemoSearchList::TMemoSearchList(TDatMod& dm) : m_dm(dm)
{
    m_prv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
    DiaryListClt.SetName(QStringLiteral("DiaryListClt"));
    DiaryListClt.SetProvider(m_prv.get());
    TField& date = DiaryListClt.AddField(QStringLiteral("RECDATE"), TFieldType::ftDate);
    m_plain = &DiaryListClt.AddField(QStringLiteral("PLAINMEMO"), TFieldType::ftMemo);
    DiaryListClt.AddField(QStringLiteral("THUMBNAIL"), TFieldType::ftBlob);
    m_title = &DiaryListClt.AddField(QStringLiteral("TITLE"), TFieldType::ftString, DiaryTitleMaxLength);
    m_memo = &DiaryListClt.AddField(QStringLiteral("MEMO"), TFieldType::ftString, DiaryMemoMaxLength);
    date.SetDisplayLabel(QStringLiteral("日付"));
    m_plain->SetDisplayLabel(QStringLiteral("日記"));
    DiaryListClt.FieldByName(QStringLiteral("THUMBNAIL")).SetDisplayLabel(QStringLiteral("画像"));
    m_title->SetDisplayLabel(QStringLiteral("行事"));
    m_memo->SetDisplayLabel(QStringLiteral("メモ"));
    date.OnGetText = [](TField& f, QString& text, bool) { text = MemoSearchDateText(f.AsDate()); };
    DiaryListClt.SetFilter([this](const zk::ds::TRecordRef& rec) { return filterRecord(rec); });
}

TMemoSearchList::~TMemoSearchList() = default;

bool TMemoSearchList::filterRecord(const zk::ds::TRecordRef& rec)
{
    if (!m_re) return true;  // an empty search text takes every day
    if (m_stopped) return false;
    try {
        for (const TField* f : {m_plain, m_title, m_memo}) {
            const QVariant v = rec.Value(*f);
            if (!v.isNull() && m_re->Match(v.toString())) return true;
        }
    } catch (const ERegExpError& e) {
        // The dataset's filtering is no place for an exception: the stop is
        // noted and raised once the open is over.
        m_stopped = true;
        m_stopMessage = e.message();
    }
    return false;
}

void TMemoSearchList::Execute(const QString& text, bool fuzzy, int timeLimit)
{
    DiaryListClt.Close();
    DiaryListClt.DisableControls();
    const auto enable = qScopeGuard([this] { DiaryListClt.EnableControls(); });
    m_re.reset();
    m_stopped = false;
    m_stopMessage.clear();
    // Compiled before anything is read, so an invalid pattern leaves the list closed.
    if (fuzzy && !text.isEmpty())
        m_re = std::make_unique<TFuzzyRegExp>(text, timeLimit > 0 ? timeLimit : TFuzzyRegExp::DefaultTimeLimit);
    const bool like = !fuzzy && !text.isEmpty();
    DiaryListClt.SetCommandText(MemoSearchSql(like));
    DiaryListClt.ClearParams();
    if (like) {
        const QString p = MemoSearchLikeParam(text);
        DiaryListClt.SetParam(QStringLiteral("PLAINMEMO"), p);
        DiaryListClt.SetParam(QStringLiteral("TITLE"), p);
        DiaryListClt.SetParam(QStringLiteral("MEMO"), p);
    }
    DiaryListClt.SetFiltered(fuzzy);
    {
        const bool own = !m_dm.InTransaction();
        if (own) m_dm.StartTransaction();
        const auto end = qScopeGuard([&] {
            if (own && m_dm.InTransaction()) m_dm.Commit();
        });
        DiaryListClt.Open();
    }
    DiaryListClt.SetReadOnly(true);
    if (m_stopped) {
        DiaryListClt.Close();
        throw ERegExpError(m_stopMessage);
    }
}

QDate TMemoSearchList::DateAt(int row)
{
    if (!DiaryListClt.Active() || row < 0 || row >= DiaryListClt.DisplayRowCount()) return {};
    const QVariant v = DiaryListClt.DisplayValue(row, DiaryListClt.FieldByName(QStringLiteral("RECDATE")));
    return v.isNull() ? QDate() : v.toDate();
}
