// A delimited import killed at any moment: the book validates and holds
// each import whole (lines, vouchers, new names) or not at all. Before each
// import that completes, the same file's import is cancelled part way
// through its save, which must leave nothing behind either.
#include "ImExportFixture.h"

#include "Connection.h"
#include "CrashHarness.h"
#include "LongKillRun.h"

using namespace zk::imexport;

namespace {

constexpr int kDlLines = 5000;
constexpr int kDlPerVoucher = 10;

// Round r: every line carries the note "R<r>", a new category and item of
// that round, and one voucher per ten lines.
QByteArray dlRoundFile(int round)
{
    QByteArray out("\xEF\xBB\xBF日付,費目,金額,メモ,品名,伝票\n");
    const QByteArray r = QByteArray::number(round);
    for (int i = 0; i < kDlLines; ++i)
        out += "2024/04/05,費R" + r + ",\"1,000\",R" + r + ",品R" + r + "," +
               QByteArray::number(i / kDlPerVoucher + 1) + "\n";
    return out;
}

class DlNewCategory : public ScriptedImportDialogs {
public:
    std::optional<THimokuAnswer> SelectHimoku(TCodeConvert&, const THimokuQuestion& q) override
    {
        return THimokuAnswer{q.FromName, ssDeru, kkNon, 2};
    }
};

// Cancels the save once it has written `at` lines.
class DlCancelAt : public IImportProgress {
public:
    explicit DlCancelAt(int at) : m_at(at) {}
    void Start(const QString& message, int) override { m_saving = message == QStringLiteral("データ保存中"); }
    void SetPosNo(int pos) override { m_canceled = m_canceled || (m_saving && pos >= m_at); }
    bool Canceled() const override { return m_canceled; }

private:
    int m_at;
    bool m_saving = false, m_canceled = false;
};

zk::db::ConnectionParams dlBookAt(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    return p;
}

}  // namespace

ZK_CRASH_WRITER(DelimitedImportSave)
{
    const QString file = args.value(0);
    const QString dir = args.value(1);
    UpdateUserName = QStringLiteral("tester");
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, file, false));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) return;
    int round = 0;
    {
        zk::db::Query q(dm.MainConnection());
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE"));
        q.open();
        if (q.next()) round = q.field(0).asInt() / kDlLines;
    }
    DlNewCategory dialogs;
    zk::test::CrashWriterReady();
    for (;;) {
        ++round;
        const QString name = dir + QStringLiteral("/r%1.csv").arg(round);
        {
            QFile f(name);
            if (!f.open(QIODevice::WriteOnly)) return;
            f.write(dlRoundFile(round));
        }
        auto import = [&](IImportProgress* progress) {
            TImportCore core(dm, &dialogs);
            core.SetProgress(progress);
            core.SetImportFileName(name);
            core.ReadFile();
            core.SetupDelimitedImport();
            TDelimitedOptions& o = core.DelimitedOptions();
            o.fieldNameLine = true;
            o.thousandSep = u',';
            o.columns = {{"RECDATE", 0}, {"HimokuCode", 1}, {"KINGAKU", 2}, {"BIKOU", 3}, {"HINMEICODE", 4},
                         {"RECEIPTNO", 5}};
            o.needFieldCount = 6;
            core.SetAiteName(QStringLiteral("現金"));
            return core.ReadDelimitedRows() && core.ConvertImportRows() && core.SaveImport();
        };
        // Cancelled part way through or once every line is written.
        DlCancelAt cancel(round % 2 ? kDlLines / 2 : kDlLines);
        if (import(&cancel) || !cancel.Canceled()) return;
        if (!import(nullptr)) return;
        zk::test::CrashUnitDone();
    }
}

namespace {

TEST(DelimitedImportKill, AnImportIsWholeOrAbsentAfterAKill)
{
    zk::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("家計簿.fdb"));
    ASSERT_TRUE(zk::test::CopyNewBook(file));
    int rounds = 0;
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("DelimitedImportSave"), {file, folder.path()}),
        8, [&](const zk::test::KillTrial& trial) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            zk::db::Connection db(dlBookAt(file));
            db.open();
            zk::db::Query q(db);
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE"));
            q.open();
            ASSERT_TRUE(q.next());
            const int lines = q.field(0).asInt();
            q.close();
            ASSERT_EQ(lines % kDlLines, 0) << "a part of an import was kept";
            const int now = lines / kDlLines;
            for (int r = 1; r <= now + 1; ++r) {
                const QString tag = QStringLiteral("R%1").arg(r);
                q.setSql(QStringLiteral(
                    "SELECT (SELECT COUNT(*) FROM SIWAKE WHERE BIKOU = :T), "
                    "(SELECT COUNT(*) FROM SIWAKE_HEADER WHERE DATANO IN "
                    "  (SELECT RECEIPTNO FROM SIWAKE WHERE BIKOU = :T)), "
                    "(SELECT COUNT(*) FROM HIMOKU WHERE NAME = '費' || :T), "
                    "(SELECT COUNT(*) FROM HINMEI WHERE NAME = '品' || :T) FROM RDB$DATABASE"));
                q.param(QStringLiteral("T")).setString(tag);
                q.open();
                ASSERT_TRUE(q.next());
                const bool done = r <= now;  // the killed round leaves nothing
                EXPECT_EQ(q.field(0).asInt(), done ? kDlLines : 0) << tag.toStdString();
                EXPECT_EQ(q.field(1).asInt(), done ? kDlLines / kDlPerVoucher : 0) << tag.toStdString();
                EXPECT_EQ(q.field(2).asInt(), done ? 1 : 0) << tag.toStdString();
                EXPECT_EQ(q.field(3).asInt(), done ? 1 : 0) << tag.toStdString();
                q.close();
            }
            EXPECT_GE(now, rounds + trial.unitsDone);
            EXPECT_LE(now, rounds + trial.unitsDone + 1);
            rounds = now;
            db.close();
        });
    EXPECT_GT(rounds, 0) << "no import was ever completed";
}

// The long run (scripts/kill-run.sh import; minutes, so not part of the
// suite): imports killed again and again beside another program on the
// book, judged only at the end (LongKillRun.h).
TEST(DelimitedImportKill, DISABLED_ManyKillsBesideAnotherProgram)
{
    zk::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("家計簿.fdb"));
    ASSERT_TRUE(zk::test::CopyNewBook(file));
    zk::test::KillManyTimesBesideAnotherProgram(
        file, zk::test::WriterArgs(QStringLiteral("DelimitedImportSave"), {file, folder.path()}));
}

}  // namespace
