#pragma once
// A registered PC book "わが家" (the phone book fixture's), a phone book made
// from it by the book maker and edited by the phone simulator, and a merge
// with scripted answers.
#include "CrashHarness.h"
#include "DatModMerge.h"
#include "PhoneBookFixture.h"
#include "PhoneSimulator.h"

#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace merge_test {

inline const QString kBook = QStringLiteral("わが家");
inline const QString kPhoneId = QStringLiteral("PHONE-M");
inline const QString kTerminal = QStringLiteral("端末A");

// The tables a merge may write, each as ordered rows of every column
// (without the sync bookkeeping for a book that has none).
inline QStringList bookState(const BookFile& book, bool withSyncTables = true)
{
    QStringList state;
    for (const char* t : {"HIMOKU ORDER BY CODE", "HINMEI ORDER BY CODE", "SHOP ORDER BY CODE",
                          "PERSON ORDER BY CODE", "SIWAKE ORDER BY DATANO", "SIWAKE_HEADER ORDER BY DATANO",
                          "MERGED_DB ORDER BY DATABASE_ID, TERMINAL_ID",
                          "RELATION ORDER BY RELATION_NO, SYNC_REV, TABLE_NO, CHILD_NO, IDENTKEY"}) {
        if (!withSyncTables && QByteArray(t).startsWith("MERGED_DB")) break;
        state << QString::fromLatin1(t) << book.rows(QStringLiteral("SELECT * FROM ") + QLatin1String(t));
    }
    return state;
}

// The rows of the tables, without the columns that differ from merge to
// merge of the same books (server times, the fresh keys of copied marks):
// each (table, order) as its table name followed by its rows.
inline QStringList stableRows(const BookFile& book,
                              std::initializer_list<std::pair<const char*, const char*>> tables)
{
    QStringList state;
    for (const auto& [table, order] : tables) {
        QStringList columns = book.rows(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                                       "WHERE RDB$RELATION_NAME = '%1' ORDER BY RDB$FIELD_POSITION")
                                            .arg(QLatin1String(table)));
        columns.removeAll(QStringLiteral("UPDATETIME"));
        if (QLatin1String(table) == QLatin1String("RELATION")) columns.removeAll(QStringLiteral("IDENTKEY"));
        state << QLatin1String(table)
              << book.rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                               .arg(columns.join(u','), QLatin1String(table), QLatin1String(order)));
    }
    return state;
}

// Yes to everything; the counts question waits a while first, so that a
// kill may come while it is open.
class SlowYes : public zk::IPrompt {
public:
    zk::MsgButton ask(const QString& text, zk::MsgType, const QList<zk::MsgButton>&, zk::MsgButton) override
    {
        if (text.startsWith(QStringLiteral("追加"))) QThread::msleep(QRandomGenerator::global()->bounded(50, 400));
        return zk::MsgButton::Yes;
    }
};

// Registers the book file as the PC book and merges the phone book into it
// (the built-in line mergers unless others are given).
inline bool MergeInto(const QString& book, const QString& phoneFile, const QString& recDate,
                      IMergeLines* lines = nullptr)
{
    AppBookList().Write(kBook, MakeConnectionString(false, {}, {}, {}, {}, book, false));
    TDatModMerge m;
    m.SetMergeLines(lines);
    QString id, name;
    return m.MergeKakeibo(phoneFile, recDate, id, name);
}

// The kill tests' writer: args are the PC book before the merge, the book
// merged into, the work folder and the phone book. Each unit puts a fresh
// copy of the book before in the place of the last one in one step and
// merges into it.
inline void RunMergeKillWriter(const QStringList& args,
                               const std::function<bool(const QString& book, const QString& phoneFile)>& merge)
{
    UpdateUserName = QStringLiteral("tester");
    AppSettings().WriteString(SyncKeys::Section, SyncKeys::WorkDir, args.value(2));
    AppSettings().WriteString(SyncKeys::Section, SyncKeys::AutoBackUpCount, QStringLiteral("0"));
    static SlowYes yes;
    zk::setPrompt(&yes);
    zk::test::CrashWriterReady();
    for (;;) {
        const QString fresh = args.value(1) + QStringLiteral(".fresh");
        QFile::remove(fresh);
        if (!QFile::copy(args.value(0), fresh) || std::rename(qPrintable(fresh), qPrintable(args.value(1))) != 0)
            std::exit(4);
        if (!merge(args.value(1), args.value(3))) std::exit(3);
        zk::test::CrashUnitDone();
    }
}

// Line mergers that take nothing but report counts, so that the counts
// question comes up; `during` runs while they are called.
class CountingLines : public TNoMergeLines {
public:
    int updates = 0, inserts = 1;
    std::function<void(TDatModMerge&)> during;
    QDateTime MergeSiwake(TDatModMerge& mod, int, int, zk::ds::TClientDataSet&, const QDateTime&, int& u,
                          int& i) override
    {
        if (during) during(mod);
        u = updates;
        i = inserts;
        return {};
    }
};

class MergeFixture : protected PhoneBookFixture {
protected:
    void setUpMerge()
    {
        setUpBook();
        AppSettings().WriteString(SyncKeys::Section, SyncKeys::AutoBackUpCount, QStringLiteral("0"));
        // The fixture's voucher and lines were written with keys of their
        // own: the sequences move past them, as the account book's would.
        pc().sql(QStringLiteral("EXECUTE BLOCK AS DECLARE X BIGINT; BEGIN X = GEN_ID(SIWAKE, 1000); "
                                "X = GEN_ID(SIWAKE_HEADER, 1000); END"));
    }

    // A phone book of the pair made from the PC book now, adopted by the
    // terminal unless it is empty.
    TPhoneSimulator makePhone(const QString& terminal = kTerminal, const QString& name = QStringLiteral("phone.ib"))
    {
        const QString made = make(kPhoneId, QStringLiteral("Parent"));
        const QString file = folder.file(name);
        QFile::remove(file);
        EXPECT_TRUE(QFile::rename(made, file));
        TPhoneSimulator phone(file);
        if (!terminal.isEmpty()) phone.Adopt(terminal);
        return phone;
    }
    // The same pair sent back to the terminal (a new revision of the phone book).
    TPhoneSimulator sendBack(const QString& terminal = kTerminal, const QString& name = QStringLiteral("back.ib"))
    {
        const QString made = make(kPhoneId, terminal);
        const QString file = folder.file(name);
        QFile::remove(file);
        EXPECT_TRUE(QFile::rename(made, file));
        return TPhoneSimulator(file);
    }

    // Runs a merge; the answers are taken in order, then the default button.
    bool merge(const TPhoneSimulator& phone, const QString& recDate, QList<zk::MsgButton> answers = {},
               IMergeLines* lines = nullptr)
    {
        prompt.answers = std::move(answers);
        prompt.asked.clear();
        TDatModMerge m;
        m.SetProgress(&progress);
        m.SetMergeLines(lines);
        m.SetChooseBook([this](QString& name) {
            chooserOpenedWith = name;
            if (!chooserAnswer) return false;
            name = *chooserAnswer;
            return true;
        });
        QString id, name;
        const bool ok = m.MergeKakeibo(phone.File(), recDate, id, name);
        mergedId = id;
        mergedName = name;
        return ok;
    }
    // Yes to the confirmation; the merge commits and tells it took nothing.
    bool plainMerge(const TPhoneSimulator& phone, const QString& recDate)
    {
        return merge(phone, recDate, {zk::MsgButton::Yes});
    }

    int count(const QString& tableAndWhere) const
    {
        return pc().value(QStringLiteral("SELECT COUNT(*) FROM ") + tableAndWhere).toInt();
    }

    std::optional<QString> chooserAnswer = kBook;
    QString chooserOpenedWith;
    QString mergedId, mergedName;
};

}  // namespace merge_test
