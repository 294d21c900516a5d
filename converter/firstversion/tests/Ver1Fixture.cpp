/*
 * Supplies sample first-version data and runs imports of it in isolation. Plans are built as rows
 * keyed by table file name; Import writes such a plan to the source folder, then hands it to a
 * fresh engine that fills the target folder, from which Table reads results back off the disk. The
 * fixture's scripted prompt, settings store, temp folder and data module are shared by those
 * steps, so SetUp must have run before an engine is made. Tests steer a run through Accounts,
 * CancelChoice and the prompt's answers.
 */
#include "Ver1Fixture.h"

#include "Currency.h"
#include "MyRegistryIniFile.h"
#include "OldBackUpRestore.h"
#include "OldDataUpgrade.h"

#include <QDate>
#include <QDir>
#include <QFile>

using zk::Currency;

namespace {

QVariant Ver1Yen(qint64 units)
{
    return QVariant::fromValue(Currency::fromInt(units));
}

// Optional texts left empty are omitted from the row instead of stored as empty strings, so a plan
// can hold entries whose shop, item or buyer field was never set. Budget rows use the same shape
// with category, date and amount only.
TOldRow Ver1Entry(const QString& category, QDate date, qint64 amount, const QString& shop = {},
                  const QString& item = {}, const QString& person = {})
{
    TOldRow row{{QStringLiteral("分類名"), category}, {QStringLiteral("日付"), date}, {QStringLiteral("金額"), Ver1Yen(amount)}};
    if (!shop.isEmpty()) row.insert(QStringLiteral("店名"), shop);
    if (!item.isEmpty()) row.insert(QStringLiteral("品名"), item);
    if (!person.isEmpty()) row.insert(QStringLiteral("購入者"), person);
    return row;
}

// The field name is decoded as UTF-8, so callers may pass a plain Japanese literal.
TOldRow Ver1Named(const char* field, const QString& value)
{
    return {{QString::fromUtf8(field), value}};
}

}  // namespace

QString Ver1LongName()
{
    return QStringLiteral("とても長い名前の支出費目です");  // 14 characters, 28 bytes
}

// Tests elsewhere count on these rows, so a changed row count here changes their expected numbers.
// Several rows deliberately refer to names that no list table of the plan holds.
TFirstVersionPlan Ver1StandardPlan()
{
    TFirstVersionPlan plan;
    const QString food = QStringLiteral("食費"), daily = QStringLiteral("日用品"), salary = QStringLiteral("給料");
    plan.Rows[QStringLiteral("支出分類名.db")] = {Ver1Named("分類名", food), Ver1Named("分類名", daily),
                                                   Ver1Named("分類名", Ver1LongName())};
    plan.Rows[QStringLiteral("収入分類名.db")] = {Ver1Named("分類名", salary), Ver1Named("分類名", QStringLiteral("賞与"))};
    // Five rows, not in date order. 雑費 is missing from the expense categories and 祖母 from the
    // buyers. With the two income rows they make seven entries; emptying this table takes the
    // expected Master.DB count from 8 to 3.
    plan.Rows[QStringLiteral("支出データ.db")] = {
        Ver1Entry(food, QDate(2016, 1, 3), 1200, QStringLiteral("スーパー"), QStringLiteral("キャベツ"), QStringLiteral("母")),
        Ver1Entry(food, QDate(2015, 12, 30), 800, QStringLiteral("スーパー"), QStringLiteral("牛乳"), QStringLiteral("父")),
        Ver1Entry(Ver1LongName(), QDate(2016, 1, 2), 3000),
        Ver1Entry(QStringLiteral("雑費"), QDate(2016, 1, 2), 150, QStringLiteral("コンビニ")),
        Ver1Entry(daily, QDate(2015, 12, 31), 400, QString(), QStringLiteral("洗剤"), QStringLiteral("祖母")),
    };
    plan.Rows[QStringLiteral("収入データ.db")] = {Ver1Entry(salary, QDate(2015, 12, 25), 250000),
                                                    Ver1Entry(salary, QDate(2016, 1, 25), 260000)};
    // 予算だけ occurs in this budget and nowhere else in the plan.
    plan.Rows[QStringLiteral("支出予算.db")] = {Ver1Entry(food, QDate(2016, 1, 1), 30000),
                                                  Ver1Entry(QStringLiteral("予算だけ"), QDate(2016, 1, 1), 500)};
    plan.Rows[QStringLiteral("収入予算.db")] = {Ver1Entry(salary, QDate(2016, 1, 1), 250000)};
    plan.Rows[QStringLiteral("品名.db")] = {
        {{QStringLiteral("分類名"), food}, {QStringLiteral("品名"), QStringLiteral("野菜")}, {QStringLiteral("詳細品名"), QStringLiteral("キャベツ")}},
        {{QStringLiteral("分類名"), food}, {QStringLiteral("品名"), QStringLiteral("牛乳")}},
        {{QStringLiteral("分類名"), salary}, {QStringLiteral("品名"), QStringLiteral("基本給")}},
        {{QStringLiteral("分類名"), daily}, {QStringLiteral("品名"), QStringLiteral("繰越残高")}},
    };
    // One shop stands under two categories, and the last row's category exists in no other table.
    plan.Rows[QStringLiteral("店名.db")] = {
        {{QStringLiteral("分類名"), food}, {QStringLiteral("店名"), QStringLiteral("スーパー")}},
        {{QStringLiteral("分類名"), daily}, {QStringLiteral("店名"), QStringLiteral("スーパー")}},
        {{QStringLiteral("分類名"), QStringLiteral("無い費目")}, {QStringLiteral("店名"), QStringLiteral("どこか")}},
    };
    plan.Rows[QStringLiteral("購入者.db")] = {Ver1Named("購入者", QStringLiteral("母")), Ver1Named("購入者", QStringLiteral("父"))};
    // ① and 髙 are in Windows code page 932 but not in plain JIS X 0208, so they test the text
    // conversion. The third row has a date without a menu.
    plan.Rows[QStringLiteral("献立.db")] = {
        {{QStringLiteral("日付"), QDate(2016, 1, 1)}, {QStringLiteral("献立"), QStringLiteral("雑煮")}},
        {{QStringLiteral("日付"), QDate(2016, 1, 1)}, {QStringLiteral("献立"), QStringLiteral("おせち①髙")}},
        {{QStringLiteral("日付"), QDate(2016, 1, 2)}},
    };
    plan.Rows[QStringLiteral("消費税率.db")] = {
        {{QStringLiteral("適用開始日"), QDate(1997, 4, 1)}, {QStringLiteral("税率"), 5.0}},
        {{QStringLiteral("適用開始日"), QDate(2014, 4, 1)}, {QStringLiteral("税率"), 8.0}},
    };
    return plan;
}

// The fatal assertion leaves only this function; a caller goes on unless it checks for the failure
// itself.
void Ver1RestoreTemplate(const QString& folder)
{
    ASSERT_TRUE(zk::conv::RestoreTemplateBook(folder, QStringLiteral(ZK_OLD_TEMPLATE_DIR)));
}

void Ver1Fixture::SetUp()
{
    // Saved before the first assertion: googletest runs TearDown even when SetUp fails, and
    // TearDown restores from this value.
    m_oldTmp = qgetenv("TMPDIR");
    ASSERT_TRUE(QDir().mkpath(m_root.file(QStringLiteral("tmp"))));
    qputenv("TMPDIR", QFile::encodeName(m_root.file(QStringLiteral("tmp"))));
    m_scope = std::make_unique<zk::PromptScope>(m_prompt);
    {
        // Settings left by an earlier test are erased before the data module is created, so it
        // starts from an empty store.
        TMyRegistryIniFile store{QString::fromLatin1(TBDEDatMod::RegistryKey)};
        for (const QString& section : store.ReadSections()) store.EraseSection(section);
    }
    m_dm = std::make_unique<TBDEDatMod>();
    InstallOldDataUpgrader(*m_dm);
}

void Ver1Fixture::TearDown()
{
    // The module is null if SetUp stopped early. It goes before the prompt scope, so a prompt
    // raised while it closes still reaches the script.
    if (m_dm) m_dm->LogOut();
    m_dm.reset();
    m_scope.reset();
    // A null value means TMPDIR was not set at all, which differs from set but empty.
    if (m_oldTmp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", m_oldTmp);
}

// The hooks capture the fixture, so the engine must not outlive the test. CancelChoice and
// Accounts are read when the choice is asked for, not here, and may still be changed after this
// call.
std::unique_ptr<zk::ver1::TVer1Henkan> Ver1Fixture::Engine()
{
    auto engine = std::make_unique<zk::ver1::TVer1Henkan>(*m_dm);
    engine->RestoreTemplate = [](const QString& folder) {
        return zk::conv::RestoreTemplateBook(folder, QStringLiteral(ZK_OLD_TEMPLATE_DIR));
    };
    // A fixed time makes the name of a replaced book's copy predictable: the target path followed
    // by these digits.
    engine->Now = [] { return QStringLiteral("20240102030405"); };
    engine->OnChooseKouza = [this](const QString& dir, TKouzaHenkanList& list) {
        if (CancelChoice) return false;
        list = zk::ver1::KouzaHenkanListOf(zk::ver1::MakeHimokuList(dir));
        for (TKouzaHenkan& k : list)
            if (Accounts.contains(k.HimokuName)) k.KouzaName = Accounts.value(k.HimokuName);
        Chosen = list;
        return true;
    };
    return engine;
}

bool Ver1Fixture::Import(const TFirstVersionPlan& plan)
{
    WriteFirstVersionFolder(Source(), plan);
    auto engine = Engine();
    return engine->ChangeToVantorData(Source(), Target(), QStringLiteral("家計簿1"));
}

zk::px::TParadoxTable Ver1Fixture::Table(const QString& file) const
{
    return zk::px::TParadoxTable::Read(QDir(Target()).filePath(file));
}
