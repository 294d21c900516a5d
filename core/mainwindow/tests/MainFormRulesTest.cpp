/*
 * Checks the rules of the main window that need no window: which tabs and titles exist, which
 * pictures they carry, how the command line names a book and what the idle work does. Tables of
 * cases run in loops, with the case name or value streamed into the failure message. The idle test
 * goes through FakeIdleHost, which answers RunIdleWork from plain fields and writes down the calls
 * it gets, so that their order is compared too.
 */
#include "MainFormRules.h"

#include "ConnectionString.h"

#include <gtest/gtest.h>

namespace {

TEST(MainFormRules, TabsFollowTheBooksAccountManagement)
{
    // Tab order is not numeric: 13 stands between 4 and 5, so a position must not be taken for a
    // kind.
    EXPECT_EQ(ScreenTabKinds(true), (QList<int>{1, 2, 3, 4, 13, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Without it the budget tab follows the expense tab directly.
    EXPECT_EQ(ScreenTabKinds(false), (QList<int>{1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}));
    for (int kind = 1; kind <= 13; ++kind) {
        // These are the two kinds that the shorter list above leaves out; the other eleven stay
        // visible either way.
        const bool needsKouza = kind == fkKouza || kind == fkCredit;
        EXPECT_TRUE(ScreenActionVisible(kind, true)) << kind;
        EXPECT_EQ(ScreenActionVisible(kind, false), !needsKouza) << kind;
    }
    // 0 and 14 lie just outside the range 1 to 13 and must give an empty title instead of failing.
    EXPECT_EQ(FrameTitle(0), QString());
    EXPECT_EQ(FrameTitle(14), QString());
    EXPECT_EQ(FrameTitle(13), QStringLiteral("クレジット調整"));
    EXPECT_EQ(FrameKindInfo(6)->ActionName, QStringLiteral("ActTutyo"));
    EXPECT_EQ(FrameKindInfo(7)->ActionCaption, QStringLiteral("集計表(&Z)"));

    QList<int> refused;
    for (int kind = 1; kind <= 13; ++kind)
        if (KindRefusedOnInterBase(kind)) refused.append(kind);
    EXPECT_EQ(refused, (QList<int>{5, 8, 9, 11, 12, 13}));
}

TEST(MainFormRules, TabPicturesByPositionAndBudgetPace)
{
    // The first four entries are the steps of the pace; the last is the picture of the active tab,
    // which the percentage does not change.
    const std::array<int, 5> pace{10, 11, 12, 13, 14};
    // Odd and even tabs step up at different limits: odd ones at 90, 101 and 120, even ones at 95,
    // 110 and 120. At 94.9 the pair is therefore 11 and 10. The values just below the limits show
    // that a limit itself belongs to the higher step.
    const struct {
        double percent;
        int odd, even;
    } cases[] = {
        {0, 10, 10},   {89.9, 10, 10}, {90, 11, 10},  {94.9, 11, 10}, {95, 11, 11},  {100.9, 11, 11},
        {101, 12, 11}, {109.9, 12, 11}, {110, 12, 12}, {119.9, 12, 12}, {120, 13, 13}, {500, 13, 13},
    };
    for (const auto& c : cases) {
        const TTabImages t = PaceTabImages(c.percent, pace);
        EXPECT_EQ(t.Odd, c.odd) << c.percent;
        EXPECT_EQ(t.Even, c.even) << c.percent;
        EXPECT_EQ(t.Active, 14) << c.percent;
    }
    const TTabImages t{7, 1, 2};
    EXPECT_EQ(TabImageAt(0, false, t), 2);  // positions count from 0: the first is even
    EXPECT_EQ(TabImageAt(1, false, t), 1);
    EXPECT_EQ(TabImageAt(1, true, t), 7);

    // The months on both sides of each change of season; Snow runs across the new year, from 12 to
    // 2.
    const struct {
        int month;
        TSeason season;
    } seasons[] = {{12, TSeason::Snow},  {1, TSeason::Snow},   {2, TSeason::Snow},   {3, TSeason::Spring},
                   {5, TSeason::Spring}, {6, TSeason::Summer}, {8, TSeason::Summer}, {9, TSeason::Apple},
                   {11, TSeason::Apple}};
    for (const auto& s : seasons) EXPECT_EQ(SeasonOf(QDate(2026, s.month, 1)), s.season) << s.month;
}

TEST(MainFormRules, OnlyTheFirstIbSwitchNamesTheSmartphoneBook)
{
    // The switch matches in capital, small or mixed letters, and blanks around the path are
    // dropped. A switch with only blanks after it counts as no path.
    const struct {
        const char* name;
        QStringList args;
        QString path;
    } cases[] = {
        {"none", {QStringLiteral("D")}, QString()},
        {"plain", {QStringLiteral("/IB:/home/a/b.ib")}, QStringLiteral("/home/a/b.ib")},
        {"letter case and blanks", {QStringLiteral("/ib:   /home/a/スマホ.ib  ")}, QStringLiteral("/home/a/スマホ.ib")},
        {"first counts", {QStringLiteral("x"), QStringLiteral("/Ib:/one.ib"), QStringLiteral("/IB:/two.ib")},
         QStringLiteral("/one.ib")},
        {"empty path", {QStringLiteral("/IB:  ")}, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandLineInterBasePath(c.args), c.path) << c.name;
        const QString cs = GetCommandLineConnectString(c.args);
        // Without a path there must be no connection string either, so there is nothing to parse.
        if (c.path.isEmpty()) {
            EXPECT_TRUE(cs.isEmpty()) << c.name;
            continue;
        }
        // Type and flag start with values other than the expected ones, so the checks pass only if
        // the parser sets them.
        TServerType type = stLocal;
        QString server, port, user, password, database;
        bool interBase = false;
        ParseConnectionString(cs, type, server, port, user, password, database, interBase);
        EXPECT_EQ(type, stServer) << c.name;
        EXPECT_EQ(server, QStringLiteral("localhost")) << c.name;
        EXPECT_TRUE(port.isEmpty()) << c.name;
        EXPECT_EQ(database, c.path) << c.name;
        EXPECT_TRUE(interBase) << c.name;
    }
    EXPECT_EQ(MakeDataCaption(AppTitle, QStringLiteral("わが家")), QStringLiteral("ずみか君v5  [わが家]"));
}

// Records the idle work's calls.
class FakeIdleHost : public IIdleHost {
public:
    bool mdi = false, categoryActive = false, modified = false, reserveExists = false, reserveCurrent = false;
    QStringList calls;
    bool InMdiMode() const override { return mdi; }
    void Realign() override { calls << "realign"; }
    bool CategorySettingsActive() const override { return categoryActive; }
    bool CurrentFrameModified() override { return modified; }
    void CancelCurrentEdits(const QString& notice) override
    {
        // The wording is checked here, because the list records only that a cancel came.
        EXPECT_EQ(notice, SettingChangedNotice);
        calls << "cancel";
    }
    void LoadSetting() override { calls << "load"; }
    void RefreshAllFrames() override { calls << "refresh"; }
    bool ReserveFrameExists() const override { return reserveExists; }
    bool ReserveFrameCurrent() const override { return reserveCurrent; }
    void CalcStatusTotal() override { calls << "totals"; }
    void ShowNewVersion() override { calls << "newversion"; }
};

TEST(MainFormRules, IdleWorkTakesItsFlagsInOrder)
{
    struct Flags {
        bool realign = false, immediate = false, waiting = false, screens = false, reserve = false, totals = false,
             version = false;
    };
    // A flag that stays set means the work is still due. With the schedule screen open but not
    // current, all three flags survive and nothing is called; with it current, only its own flag
    // goes and the totals wait for the next run. Outside the MDI style the realign flag is cleared
    // without a call.
    const struct {
        const char* name;
        Flags in;
        std::function<void(FakeIdleHost&)> setUp;
        QStringList calls;
        Flags out;
    } cases[] = {
        {"nothing to do", {}, {}, {}, {}},
        {"immediate refresh without edits",
         {.immediate = true},
         {},
         {"load", "refresh"},
         {}},
        {"immediate refresh drops the pending edits first",
         {.immediate = true, .totals = true},
         [](FakeIdleHost& h) { h.modified = true; },
         {"cancel", "load", "refresh", "totals"},
         {.totals = true}},
        {"waits while the own event is awaited",
         {.immediate = true, .waiting = true},
         {},
         {},
         {.immediate = true, .waiting = true}},
        {"waits while the category settings are active",
         {.immediate = true},
         [](FakeIdleHost& h) { h.categoryActive = true; },
         {},
         {.immediate = true}},
        {"realign only in the MDI style", {.realign = true}, {}, {}, {}},
        {"realign in the MDI style", {.realign = true}, [](FakeIdleHost& h) { h.mdi = true; }, {"realign"}, {}},
        {"scheduled entries changed, their screen open elsewhere: totals wait",
         {.reserve = true, .totals = true, .version = true},
         [](FakeIdleHost& h) { h.reserveExists = true; },
         {},
         {.reserve = true, .totals = true, .version = true}},
        {"scheduled entries changed, their screen current: flag cleared, the rest next time",
         {.reserve = true, .totals = true},
         [](FakeIdleHost& h) {
             h.reserveExists = true;
             h.reserveCurrent = true;
         },
         {},
         {.totals = true}},
        {"scheduled entries changed without their screen",
         {.reserve = true},
         {},
         {},
         {}},
        {"totals and the new version",
         {.totals = true, .version = true},
         {},
         {"totals", "newversion"},
         {.totals = true}},
    };
    for (const auto& c : cases) {
        FakeIdleHost host;
        // Calling an empty std::function would throw, and rows without a set-up leave it empty.
        if (c.setUp) c.setUp(host);
        Flags f = c.in;
        // The pointers are matched by position, so this order must follow the fields of the
        // receiving struct.
        RunIdleWork(host, {&f.realign, &f.immediate, &f.waiting, &f.screens, &f.reserve, &f.totals, &f.version});
        EXPECT_EQ(host.calls, c.calls) << c.name;
        EXPECT_EQ(f.realign, c.out.realign) << c.name;
        EXPECT_EQ(f.immediate, c.out.immediate) << c.name;
        EXPECT_EQ(f.screens, c.out.screens) << c.name;
        EXPECT_EQ(f.reserve, c.out.reserve) << c.name;
        EXPECT_EQ(f.version, c.out.version) << c.name;
        // The totals flag is cleared by the computation itself, not here.
        EXPECT_EQ(f.totals, c.out.totals) << c.name;
    }
}

}  // namespace
