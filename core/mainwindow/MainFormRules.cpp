/*
 * Answers the main window's questions on screens, tab pictures, seasons, command line arguments
 * and captions without touching a widget. Screens are known by a kind number starting at 1, which
 * leads through one table to class name, title and action. Other functions use that number to
 * decide order, visibility and refusal on InterBase. RunIdleWork is the part with effects: it
 * reads and lowers flags owned by the caller and acts through the host interface, in a fixed
 * order.
 */
#include "MainFormRules.h"

#include "ConnectionString.h"
#include "DatabaseLogin.h"

#include <cmath>

namespace {

// A row's place must equal its number minus one, since FrameKindInfo looks up by position and not
// by the number in the row. New kinds therefore go at the end, together with a change to
// FrameKindCount.
const QList<TFrameKindInfo>& kinds()
{
    static const QList<TFrameKindInfo> table = {
        {1, QStringLiteral("TFrameItiran"), QStringLiteral("一覧"), QStringLiteral("ActItiran"), QStringLiteral("一覧(&L)")},
        {2, QStringLiteral("TFrameIri"), QStringLiteral("収入"), QStringLiteral("ActIri"), QStringLiteral("収入(&I)")},
        {3, QStringLiteral("TFrameDeru"), QStringLiteral("支出"), QStringLiteral("ActDeru"), QStringLiteral("支出(&D)")},
        {4, QStringLiteral("TFrameKouza"), QStringLiteral("振替"), QStringLiteral("ActKouza"), QStringLiteral("振替(&K)")},
        {5, QStringLiteral("TFrameYosan"), QStringLiteral("予算"), QStringLiteral("ActYosan"), QStringLiteral("予算(&Y)")},
        {6, QStringLiteral("TFrameKouzaSyukei"), QStringLiteral("通帳"), QStringLiteral("ActTutyo"), QStringLiteral("通帳(&T)")},
        {7, QStringLiteral("TFrameNenSyusi"), QStringLiteral("集計表"), QStringLiteral("ActNenSyusi"), QStringLiteral("集計表(&Z)")},
        {8, QStringLiteral("TFrameDiary"), QStringLiteral("日記"), QStringLiteral("ActDiary"), QStringLiteral("日記(&N)")},
        {9, QStringLiteral("TFrameTyuSyutu"), QStringLiteral("抽出"), QStringLiteral("ActTyusyutu"), QStringLiteral("抽出(&S)")},
        {10, QStringLiteral("TFrameChart"), QStringLiteral("グラフ"), QStringLiteral("ActGraph"), QStringLiteral("グラフ(&G)")},
        {11, QStringLiteral("TFrameReserve"), QStringLiteral("予約"), QStringLiteral("ActReserve"), QStringLiteral("予約(&R)")},
        {12, QStringLiteral("TFrameDataKanri"), QStringLiteral("管理"), QStringLiteral("ActKanri"), QStringLiteral("管理(&O)")},
        {13, QStringLiteral("TFrameCredit"), QStringLiteral("クレジット調整"), QStringLiteral("ActCredit"),
         QStringLiteral("クレジット調整(&C)")},
    };
    return table;
}

}  // namespace

// Gives null outside 1 to FrameKindCount. The pointer leads into the static table, so callers keep
// it without owning it.
const TFrameKindInfo* FrameKindInfo(int Kind)
{
    if (Kind < 1 || Kind > FrameKindCount) return nullptr;
    return &kinds()[Kind - 1];
}

QString FrameTitle(int Kind)
{
    const TFrameKindInfo* info = FrameKindInfo(Kind);
    return info ? info->Title : QString();
}

QList<int> ScreenTabKinds(bool KouzaUse)
{
    // The order is that of the tabs, not of the numbers: 13 follows 4, next to the other account
    // screen. Without accounts both drop out.
    if (KouzaUse) return {1, 2, 3, 4, 13, 5, 6, 7, 8, 9, 10, 11, 12};
    return {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12};
}

bool ScreenActionVisible(int Kind, bool KouzaUse)
{
    if (Kind == fkKouza || Kind == fkCredit) return KouzaUse;
    return FrameKindInfo(Kind) != nullptr;
}

// Names the same screens as ActionsDisabledOnInterBase, which works by action name and adds the
// memo. A change to one needs the same change in the other.
bool KindRefusedOnInterBase(int Kind)
{
    switch (Kind) {
    case fkYosan:
    case fkDiary:
    case fkTyuSyutu:
    case fkReserve:
    case fkDataKanri:
    case fkCredit:
        return true;
    default:
        return false;
    }
}

const QStringList& ActionsDisabledOnInterBase()
{
    static const QStringList names = {QStringLiteral("ActCredit"),   QStringLiteral("ActYosan"),
                                      QStringLiteral("ActDiary"),    QStringLiteral("ActReserve"),
                                      QStringLiteral("ActTyusyutu"), QStringLiteral("ActKanri"),
                                      QStringLiteral("ActMemo")};
    return names;
}

int TabImageAt(int Position, bool Active, const TTabImages& Images)
{
    if (Active) return Images.Active;
    // Inactive tabs alternate by position: 1 gets Odd, 2 gets Even.
    return Position % 2 == 1 ? Images.Odd : Images.Even;
}

TTabImages PaceTabImages(double Percent, const std::array<int, 5>& PaceImages)
{
    TTabImages t;
    t.Active = PaceImages[4];
    const double p = Percent;
    // Each band includes its lower limit. Between the plain levels lie mixed ones where
    // neighbouring tabs differ: 92 gives picture 1 on odd tabs and 0 on even ones, 97 gives 1 on
    // both, 105 gives 2 and 1, and exactly 120 gives 3 on both.
    if (p < 90) {
        t.Odd = t.Even = PaceImages[0];
    } else if (p < 95) {
        t.Odd = PaceImages[1];
        t.Even = PaceImages[0];
    } else if (p < 101) {
        t.Odd = t.Even = PaceImages[1];
    } else if (p < 110) {
        t.Odd = PaceImages[2];
        t.Even = PaceImages[1];
    } else if (p < 120) {
        t.Odd = t.Even = PaceImages[2];
    } else {
        t.Odd = t.Even = PaceImages[3];
    }
    return t;
}

TSeason SeasonOf(const QDate& Date)
{
    switch (Date.month()) {
    case 3:
    case 4:
    case 5:
        return TSeason::Spring;
    case 6:
    case 7:
    case 8:
        return TSeason::Summer;
    case 9:
    case 10:
    case 11:
        return TSeason::Apple;
    // Takes December to February, and also an invalid date, whose month is 0.
    default:
        return TSeason::Snow;
    }
}

QString CommandLineInterBasePath(const QStringList& Arguments)
{
    // The prefix has four characters, in either case, and mid(4) cuts it off. The first match
    // decides, even if nothing follows it.
    for (const QString& a : Arguments)
        if (a.startsWith(QLatin1String("/IB:"), Qt::CaseInsensitive)) return a.mid(4).trimmed();
    return {};
}

QString GetCommandLineConnectString(const QStringList& Arguments)
{
    // Only the first such argument counts, even when its path is empty.
    for (const QString& a : Arguments) {
        if (!a.startsWith(QLatin1String("/IB:"), Qt::CaseInsensitive)) continue;
        const QString path = a.mid(4).trimmed();
        if (path.isEmpty()) return {};
        return MakeConnectionString(true, QStringLiteral("localhost"), QString(), DefaultUserId(), DefaultPassword(),
                                    path, true);
    }
    return {};
}

QString MakeDataCaption(const QString& BaseCaption, const QString& Text)
{
    return BaseCaption + QStringLiteral("  [") + Text + u']';
}

// The order matters: settings are loaded before the screens are refreshed, and the screens before
// the totals. The one-time flags are lowered before their work, so a request raised during that
// work survives to the next pass.
void RunIdleWork(IIdleHost& Host, const TIdleFlags& F)
{
    if (*F.NeedRealign) {
        *F.NeedRealign = false;
        if (Host.InMdiMode()) Host.Realign();
    }
    // While the category settings are open or an event is waiting, the flag stays up and a later
    // pass tries again.
    if (*F.RefreshImmediate && !Host.CategorySettingsActive() && !*F.EventWaiting) {
        // Unfinished edits are dropped, with a notice, before the new settings replace those they
        // were made under.
        if (Host.CurrentFrameModified()) Host.CancelCurrentEdits(SettingChangedNotice);
        *F.RefreshImmediate = false;
        Host.LoadSetting();
        *F.RefreshScreens = true;
    }
    if (*F.RefreshScreens) {
        *F.RefreshScreens = false;
        Host.RefreshAllFrames();
    }
    if (*F.ReserveListChanged) {
        // The scheduled-entry screen clears the flag itself once it has
        // reloaded; until then the totals wait.
        if (!Host.ReserveFrameExists() || Host.InMdiMode() || Host.ReserveFrameCurrent()) *F.ReserveListChanged = false;
        // Ends the pass even when the flag was just lowered, so the totals and the version notice
        // wait for a later one.
        return;
    }
    // This flag is not lowered here. That is left to the host, which can keep it up while its
    // totals are suspended.
    if (*F.StatusTotal) Host.CalcStatusTotal();
    if (*F.NewVersionFound) {
        *F.NewVersionFound = false;
        Host.ShowNewVersion();
    }
}
