#pragma once
// What the yearly table shows of the yearly totals, apart from any window:
// the tree the sums roll up, the value of a cell by the three modes, its
// text, and the texts of the printed table.
#include "NenSyukei.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QString>
#include <QVariant>

class TTree;

// A category tree as the yearly totals roll their sums up through it.
class TNenSyukeiTreeOf : public INenSyukeiTree {
public:
    explicit TNenSyukeiTreeOf(const TTree& tree);
    bool CountedNode(int code, std::vector<int>& ancestorCodes) const override;

private:
    const TTree& FTree;
    QHash<int, const TNode*> FNodes;
};

// The value of column `index` of a row by the accumulation (period or
// cumulative), comparison and content modes: a zk::Currency, or a double
// for the percentages.
QVariant NenSyusiValue(const TNenSyukeiRec& rec, bool hasseiMode, TDispMode dispMode, TNaiouMode naiyouMode,
                       int index);
// A percentage cell (comparison "前年度比" or content "予算率") that is not 0
// reads "12.3%"; any other cell keeps the grid's money text (nullopt).
std::optional<QString> NenSyusiPercentText(TDispMode dispMode, TNaiouMode naiyouMode, double value);

// The year a year box's text names: a whole number from 1900 to 2200 (the
// years the boxes offer); 0 for any other text, a year still being typed
// included.
inline constexpr int NenSyusiFirstYear = 1900, NenSyusiLastYear = 2200;
int NenSyusiTypedYear(const QString& text);

// The printed table's title: "2024年 年間集計表" in month mode, "2015年 ～
// 2024年 年次集計表" from the first and last year heading in year mode.
QString NenSyusiPaperTitle(bool monthMode, const QString& yearText, const QString& firstHeading,
                           const QString& lastHeading);
// "期間発生額" or "累計額", the comparison, the kind of months, the person and the account.
QString NenSyusiPaperSubTitle(bool hasseiMode, TDispMode dispMode, bool getudoMode, const QString& personText,
                              const QString& kouzaText);

// The period of the printed lines behind a cell. Month mode: "2024 年度" for
// the total column (maxIndex), else "2024年 4月度" from the column's label;
// year mode: "合計" for the total column, else "2015年度".
QString NenSyusiMeisaiPeriodLabel(bool monthMode, const QString& yearText, int index, int maxIndex,
                                  const QStringList& dataLabel);
// "2024年4月1日 ～ 2024年4月30日"
QString NenSyusiMeisaiKikanText(const QDate& start, const QDate& end);
