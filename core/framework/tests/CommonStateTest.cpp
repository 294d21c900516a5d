/*
 * Checks the state shared by the program's screens: which changes stamp the update time or are
 * written to the book, which dates are locked, which input fields each kind of entry uses, and how
 * the user name is cut to its column. A recording host stands in for the book and the data module,
 * so the tests compare the requests made and not their effects. Field settings come from a map
 * that also logs each question. One test changes the global state and puts its lock date back at
 * the end.
 */
#include "CommonState.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>
#include <vector>

namespace {

// Records what the state asks of the book and the data module.
class RecordingHost : public ICommonStateHost {
public:
    struct Write {
        QString section;
        QString ident;
        bool value;
        // Lets whole vectors of writes be compared, so a missing, extra or reordered write fails
        // the test too.
        bool operator==(const Write&) const = default;
    };

    void WriteBookSetting(const QString& section, const QString& ident, bool value) override
    {
        // Throws before recording, so a refused write leaves no entry in the list.
        if (failWrites) throw zk::Exception(QStringLiteral("書き込めません。"));
        writes.push_back({section, ident, value});
    }
    void StampLastUpdateTime() override { ++stamps; }
    bool DataModuleExists() const override { return dataModule; }

    std::vector<Write> writes;
    int stamps = 0;
    bool dataModule = true;
    bool failWrites = false;
};

class CommonStateTest : public ::testing::Test {
protected:
    void SetUp() override { state.SetHost(&host); }
    // Declared before the state, so it is destroyed after it and the pointer given in SetUp stays
    // valid as long as the state lives.
    RecordingHost host;
    TCommonState state;
};

TEST_F(CommonStateTest, LockDate)
{
    const QDate march31(2024, 3, 31);
    // In the second case the date lies before the lock date, so a plain comparison would call it
    // locked. The expected false shows that the stored 0 is handled apart.
    const struct {
        QDate lock;
        QDate date;
        bool locked;
    } cases[] = {
        {QDate(), march31, false},                   // no lock
        {QDate(1899, 12, 30), QDate(1899, 1, 1), false},  // the stored 0 is no lock either
        {march31, march31, true},                    // the lock day itself is locked
        {march31, QDate(2024, 3, 30), true},
        {march31, QDate(2024, 4, 1), false},
    };
    for (const auto& c : cases) {
        state.SetMainLockDate(c.lock);
        EXPECT_EQ(state.IsLockedDate(c.date), c.locked) << c.lock.toString(Qt::ISODate).toStdString() << " "
                                                        << c.date.toString(Qt::ISODate).toStdString();
    }
}

// Which changes make stale screens reload, and which are written to the book.
TEST(CommonState, SettersStampAndWrite)
{
    using Change = std::function<void(TCommonState&)>;
    // Month, year and date are changed relative to their present value, so the change is real on
    // whatever day the test runs: MainGetudo() % 12 + 1 makes 8 of 7 and 1 of 12. With a data
    // module, MainGetudo is the only real change here that does not stamp. Only IncludeReseved and
    // TokubetuShow are written to the book.
    const struct {
        const char* name;
        Change change;
        bool dataModule;
        int stamps;
        std::vector<RecordingHost::Write> writes;
    } cases[] = {
        {"MainGetudo", [](TCommonState& s) { s.SetMainGetudo(s.MainGetudo() % 12 + 1); }, true, 0, {}},
        {"MainNendo", [](TCommonState& s) { s.SetMainNendo(s.MainNendo() + 1); }, true, 1, {}},
        {"MainDate", [](TCommonState& s) { s.SetMainDate(s.MainDate().addDays(1)); }, true, 1, {}},
        {"MainSimeTuki", [](TCommonState& s) { s.SetMainSimeTuki(3); }, true, 1, {}},
        {"MainNendoShift", [](TCommonState& s) { s.SetMainNendoShift(-1); }, true, 1, {}},
        {"MainLockDate", [](TCommonState& s) { s.SetMainLockDate(QDate(2024, 1, 31)); }, true, 1, {}},
        {"CodeInput", [](TCommonState& s) { s.SetCodeInput(true); }, true, 1, {}},
        {"AlwaysShowEditor", [](TCommonState& s) { s.SetAlwaysShowEditor(true); }, true, 1, {}},
        {"Asist2Moji", [](TCommonState& s) { s.SetAsist2Moji(true); }, true, 1, {}},
        {"Asist2Moji without data module", [](TCommonState& s) { s.SetAsist2Moji(true); }, false, 0, {}},
        {"IncludeReseved", [](TCommonState& s) { s.SetIncludeReseved(false); }, true, 1,
         {{"State", "IncludeReseved", false}}},
        {"TokubetuShow", [](TCommonState& s) { s.SetTokubetuShow(false); }, true, 1,
         {{"State", "TokubetuShow", false}}},
        // The same value again: nothing at all.
        {"IncludeReseved unchanged", [](TCommonState& s) { s.SetIncludeReseved(s.IncludeReseved()); }, true, 0, {}},
        {"MainNendo unchanged", [](TCommonState& s) { s.SetMainNendo(s.MainNendo()); }, true, 0, {}},
        {"MainLockDate unchanged", [](TCommonState& s) { s.SetMainLockDate(s.MainLockDate()); }, true, 0, {}},
        {"CodeInput unchanged", [](TCommonState& s) { s.SetCodeInput(s.CodeInput()); }, true, 0, {}},
    };
    for (const auto& c : cases) {
        // A new host and state for each row, so the counts start at zero and no row depends on the
        // one before.
        RecordingHost h;
        h.dataModule = c.dataModule;
        TCommonState s;
        s.SetHost(&h);
        c.change(s);
        EXPECT_EQ(h.stamps, c.stamps) << c.name;
        EXPECT_EQ(h.writes, c.writes) << c.name;
    }
}

TEST_F(CommonStateTest, FailedSettingWriteKeepsTheSwitch)
{
    // The write has to come before the switch changes. Otherwise a failed write would leave the
    // program showing a value that the book does not hold, and the screens would be told to reload
    // for nothing.
    host.failWrites = true;
    EXPECT_THROW(state.SetIncludeReseved(false), zk::Exception);
    EXPECT_TRUE(state.IncludeReseved());
    EXPECT_EQ(host.stamps, 0);
}

TEST_F(CommonStateTest, WorksWithoutHost)
{
    // Without a host the stamps and writes fall away, but the values still change.
    state.SetHost(nullptr);
    state.SetIncludeReseved(false);
    state.SetMainNendo(2001);
    state.SetAsist2Moji(true);
    EXPECT_FALSE(state.IncludeReseved());
    EXPECT_EQ(state.MainNendo(), 2001);
    EXPECT_TRUE(state.Asist2Moji());
}

TEST_F(CommonStateTest, BookWithoutSettingsSwitchesDisplayOff)
{
    // These three values are the opposite of what the empty book gives below, so the later checks
    // prove that loading really replaced them.
    EXPECT_TRUE(state.IncludeReseved());
    EXPECT_TRUE(state.TokubetuShow());
    EXPECT_FALSE(state.KouzaUse());
    state.AssignBookValues(TCommonBookValues{});
    EXPECT_FALSE(state.IncludeReseved());
    EXPECT_FALSE(state.TokubetuShow());
    EXPECT_TRUE(state.KouzaUse());
    EXPECT_EQ(state.MainSimeTuki(), 12);
    EXPECT_FALSE(state.IsLockedDate(QDate(2000, 1, 1)));
    // Loading is not a change by the user: nothing written back.
    EXPECT_TRUE(host.writes.empty());
    EXPECT_EQ(host.stamps, 0);
}

TEST(CommonStateGlobal, AccessorsReadTheGlobalState)
{
    TCommonState& s = CommonState();
    // The global object outlives this test, so its lock date is saved and put back. The EXPECT
    // checks go on after a failure, so the restoring line is reached even then.
    const QDate savedLock = s.MainLockDate();
    s.SetMainLockDate(QDate(2023, 12, 31));
    EXPECT_EQ(GetMainLockDate(), QDate(2023, 12, 31));
    EXPECT_TRUE(IsLockedDate(QDate(2023, 12, 31)));
    EXPECT_FALSE(IsLockedDate(QDate(2024, 1, 1)));
    EXPECT_EQ(GetMainNendo(), s.MainNendo());
    s.SetMainLockDate(savedLock);
}

// A SETTING table given as (section, key) -> value; missing keys read as the default.
struct FakeSettings {
    std::map<std::pair<QString, QString>, bool> values;
    // Every question in the order asked, repeats included, so that a test can check their number
    // and order.
    std::vector<std::pair<QString, QString>> asked;
    TBookBoolLookup lookup()
    {
        // Holds a pointer to this object, which must therefore outlive the returned function.
        return [this](const QString& section, const QString& key, bool def) {
            asked.emplace_back(section, key);
            const auto it = values.find({section, key});
            return it == values.end() ? def : it->second;
        };
    }
};

// Makes one comparison out of seven fields. The order here must match the expected tuples, where
// swapped booleans would go unnoticed by the compiler.
auto asTuple(const TUseField& f)
{
    return std::make_tuple(f.Quantity, f.Bikou, f.Shop, f.Person, f.AiteKouza, f.Zeiatukai, f.Tax);
}

TEST(UseFields, DefaultsOfABookWithoutSettings)
{
    FakeSettings settings;
    TUseFields fields{};
    LoadUseFields(fields, settings.lookup());
    //                           Quantity Bikou  Shop  Person AiteKouza Zeiatukai Tax
    EXPECT_EQ(asTuple(fields[ssIri]), std::make_tuple(false, false, true, true, true, false, false));
    // Zeiatukai and Tax are on by default only for ssDeru among the three kinds; ssNon takes them
    // from there.
    EXPECT_EQ(asTuple(fields[ssDeru]), std::make_tuple(false, false, true, true, true, true, true));
    EXPECT_EQ(asTuple(fields[ssKouza]), std::make_tuple(false, false, true, true, true, false, false));
    EXPECT_EQ(asTuple(fields[ssNon]), std::make_tuple(false, false, true, true, true, true, true));
    // Seven fields for each of Iri, Deru and Kouza make 21; the ssNon entry is worked out from
    // these answers.
    EXPECT_EQ(settings.asked.size(), 21u);
    EXPECT_EQ(settings.asked.front(), std::make_pair(QString("Iri"), QString("UseQuantity")));
    EXPECT_EQ(settings.asked.back(), std::make_pair(QString("Kouza"), QString("UseAiteKouza")));
}

TEST(UseFields, AllEntryFollowsAnyKindButTaxFollowsExpense)
{
    FakeSettings settings;
    // The values are chosen so that the two rules give different results. Tax is on for Iri and
    // off for Deru: "any kind" would give true, following Deru gives false. Quantity is on for
    // Kouza alone, which is enough; Shop is off in all three, so it is off for ssNon. Person is
    // not given and keeps its default.
    settings.values = {
        {{"Iri", "UseTax"}, true},        {{"Iri", "UseZeiatukai"}, true},
        {{"Deru", "UseTax"}, false},      {{"Deru", "UseZeiatukai"}, false},
        {{"Kouza", "UseQuantity"}, true}, {{"Iri", "UseBikou"}, true},
        {{"Iri", "UseShop"}, false},      {{"Deru", "UseShop"}, false},
        {{"Kouza", "UseShop"}, false},    {{"Deru", "UseAiteKouza"}, false},
        {{"Iri", "UseAiteKouza"}, false}, {{"Kouza", "UseAiteKouza"}, false},
    };
    TUseFields fields{};
    LoadUseFields(fields, settings.lookup());
    const TUseField& all = fields[ssNon];
    EXPECT_FALSE(all.Tax);
    EXPECT_FALSE(all.Zeiatukai);
    EXPECT_TRUE(all.Quantity);
    EXPECT_TRUE(all.Bikou);
    EXPECT_FALSE(all.Shop);
    EXPECT_TRUE(all.Person);
    EXPECT_TRUE(all.AiteKouza);  // always, whatever the kinds say
    // The entry for Iri keeps its own setting; only the ssNon entry follows Deru.
    EXPECT_TRUE(fields[ssIri].Tax);
}

TEST(UpdateUserName, CutToTheColumnAndNeverEmpty)
{
    const QString twenty = QStringLiteral("abcdefghijklmnopqrst");
    const QString kanji25 = QString(25, QChar(u'花'));
    const QString emoji = QString::fromUtf16(u"\U0001F338");  // two UTF-16 units
    // The limit of 20 counts characters, not UTF-16 units. Nineteen letters and the emoji are 20
    // characters but 21 units, and stay whole; after twenty letters the emoji is the 21st and goes
    // completely. A cut by units would leave half of it in the first of these cases.
    const struct {
        QString logon;
        QString stamped;
    } cases[] = {
        {"", "unknown"},
        {"hanako", "hanako"},
        {twenty, twenty},
        {twenty + "uvw", twenty},
        {kanji25, QString(20, QChar(u'花'))},
        {QString(19, QChar('x')) + emoji + "yz", QString(19, QChar('x')) + emoji},
        {QString(20, QChar('x')) + emoji, QString(20, QChar('x'))},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeUpdateUserName(c.logon), c.stamped) << c.logon.toStdString();

    EXPECT_FALSE(UpdateUserName.isEmpty());
    // The name depends on who runs the test, so only its limits are checked. toUcs4 counts
    // characters, where size() would count the emoji twice.
    EXPECT_LE(UpdateUserName.toUcs4().size(), UpdateUserNameMaxLength);
}

}  // namespace
