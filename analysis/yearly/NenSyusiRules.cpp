/*
 * Turns the yearly totals into what the table shows and prints. The tree adapter answers from a
 * code index built once, telling the totals which categories count and which ancestors receive
 * their sums. The other functions keep no state: the same mode flags pick a cell's figure, its
 * percentage text and the wording of the printed headings.
 */
#include "NenSyusiRules.h"

#include "Tree.h"

#include <cmath>

TNenSyukeiTreeOf::TNenSyukeiTreeOf(const TTree& tree) : FTree(tree)
{
    // The index holds plain pointers into the tree, so the tree must outlive this object and keep
    // its nodes. Nodes without data are left out; if a code occurs twice, the later node replaces
    // the earlier.
    for (const auto& n : tree.NodeList())
        if (n && n->Data()) FNodes.insert(static_cast<const THimokuData*>(n->Data())->Code, n.get());
}

bool TNenSyukeiTreeOf::CountedNode(int code, std::vector<int>& ancestorCodes) const
{
    // Cleared before the checks, so a false result never leaves ancestors from an earlier call.
    ancestorCodes.clear();
    const TNode* n = FNodes.value(code, nullptr);
    if (!n || !n->Vaild()) return false;
    // Runs from the nearest parent upwards and stops before the top node. Only the category itself
    // was tested with Vaild, not its ancestors.
    for (const TNode* p = n->Parent(); p && p != FTree.TopNode(); p = p->Parent())
        if (p->Data()) ancestorCodes.push_back(static_cast<const THimokuData*>(p->Data())->Code);
    return true;
}

QVariant NenSyusiValue(const TNenSyukeiRec& r, bool hassei, TDispMode disp, TNaiouMode naiyou, int index)
{
    // An invalid QVariant, not a zero, marks a column outside the arrays.
    if (index < 0 || index >= NenSyukeiColumns) return {};
    const auto i = std::size_t(index);
    auto money = [](zk::Currency c) { return QVariant::fromValue(c); };
    auto ratio = [](double v) { return QVariant(v); };
    const bool yosan = naiyou == nmYosanGaku, ritu = naiyou == nmYosanRitu;
    if (hassei) {
        switch (disp) {
        case dmTounen: return ritu ? ratio(r.YosanRitu[i]) : money(yosan ? r.Yosan[i] : r.Gaku[i]);
        case dmZennen: return ritu ? ratio(r.YosanRituB[i]) : money(yosan ? r.YosanB[i] : r.GakuB[i]);
        // A comparison is a double whatever the content mode, whereas the other two comparison
        // modes give a double only for nmYosanRitu.
        case dmHi: return ratio(ritu ? r.YosanRituHiritu[i] : yosan ? r.YosanHiritu[i] : r.Hiritu[i]);
        }
    } else {
        switch (disp) {
        case dmTounen: return ritu ? ratio(r.YosanRituRui[i]) : money(yosan ? r.YosanRuiGaku[i] : r.RuiGaku[i]);
        case dmZennen: return ritu ? ratio(r.YosanRituRuiB[i]) : money(yosan ? r.YosanRuiGakuB[i] : r.RuiGakuB[i]);
        case dmHi: return ratio(ritu ? r.YosanRituRuiHiritu[i] : yosan ? r.YosanRuiHiritu[i] : r.RuiHiritu[i]);
        }
    }
    return {};
}

std::optional<QString> NenSyusiPercentText(TDispMode disp, TNaiouMode naiyou, double value)
{
    // Only an exact zero is left to the grid: 0.04 still reads "0.0%".
    if ((disp != dmHi && naiyou != nmYosanRitu) || value == 0) return std::nullopt;
    return QString::number(value, 'f', 1) + QStringLiteral("%");
}

QString NenSyusiPaperTitle(bool monthMode, const QString& yearText, const QString& firstHeading,
                           const QString& lastHeading)
{
    if (monthMode) return yearText + QStringLiteral("年 年間集計表");
    return firstHeading + QStringLiteral(" ～ ") + lastHeading + QStringLiteral(" 年次集計表");
}

QString NenSyusiPaperSubTitle(bool hassei, TDispMode disp, bool getudo, const QString& person, const QString& kouza)
{
    QString s = hassei ? QStringLiteral("期間発生額") : QStringLiteral("累計額");
    if (disp == dmZennen) s += QStringLiteral("　前年度額");
    if (disp == dmHi) s += QStringLiteral("　対前年度比");
    s += getudo ? QStringLiteral("　月度で集計") : QStringLiteral("　暦月で集計");
    if (!person.isEmpty()) s += QStringLiteral("　使用者：") + person;
    if (!kouza.isEmpty()) s += QStringLiteral("　口座：") + kouza;
    return s;
}

QString NenSyusiMeisaiPeriodLabel(bool monthMode, const QString& yearText, int index, int maxIndex,
                                  const QStringList& dataLabel)
{
    // A column without a label gives an empty text, so the result is then just the year and "度".
    const QString label = index >= 0 && index < dataLabel.size() ? dataLabel.at(index) : QString();
    if (monthMode)
        return index == maxIndex ? yearText + QStringLiteral(" 年度")
                                 : QStringLiteral("%1年 %2度").arg(yearText, label);
    return index == maxIndex ? QStringLiteral("合計") : QStringLiteral("%1度").arg(label);
}

QString NenSyusiMeisaiKikanText(const QDate& start, const QDate& end)
{
    auto day = [](const QDate& d) {
        return QStringLiteral("%1年%2月%3日").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month()).arg(d.day());
    };
    return day(start) + QStringLiteral(" ～ ") + day(end);
}

int NenSyusiTypedYear(const QString& text)
{
    bool ok = false;
    const int year = text.trimmed().toInt(&ok);
    // "202" parses but lies below the range, so it gives 0, while " 2024 " gives 2024.
    return ok && year >= NenSyusiFirstYear && year <= NenSyusiLastYear ? year : 0;
}
