// The file exchanges end to end: a phone book file made from the PC book,
// edited by the phone simulator, merged back and rewritten; a phone book
// file opened in a stand-in account book and saved back.
#include "SyncExchangeFixture.h"

#include "BackUpStreams.h"
#include "PasswordDlg.h"
#include "SyncPrompt.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtEndian>

using syncfile_test::SyncFileExchange;
using namespace syncfile_test;

// The stages share one TSyncData and one file, and they build on each other: the merge needs the
// phone's edit, the refusal needs the rewritten file, and the last merge needs the phone to have
// taken that file up again. The terminal id in the header shows whose file it is at each point.
TEST_F(SyncFileExchange, AFileMadeEditedOnThePhoneAndMergedIsRewrittenAndRefusedASecondTime)
{
    TSyncData sync(progress, hooks());
    const QString file = makeFile(sync);
    EXPECT_EQ(headerOf(file).TerminalId, FmxBackupText::ParentTerminal);
    EXPECT_EQ(headerOf(file).DataName, kBook);
    EXPECT_TRUE(progress.statuses().contains(SyncDataText::Saved));
    EXPECT_EQ(answers.asked.last(), SyncDataText::SavedInfo);

    phoneEdits(file, QStringLiteral("おやつ"));
    EXPECT_EQ(headerOf(file).TerminalId, kTerminal);
    // Both logs are emptied so that the checks below see what the merge showed and not the
    // messages of making the file.
    progress.events.clear();
    answers.asked.clear();
    sync.FileMerge(file);
    EXPECT_EQ(sync.SyncMode(), smMergeFromFile);
    EXPECT_EQ(categories(QStringLiteral("おやつ")), 1);
    ASSERT_FALSE(answers.asked.isEmpty());
    // Only the beginning is compared, so the text may go on after kQuestion.
    EXPECT_TRUE(answers.asked.first().startsWith(kQuestion)) << answers.asked.first().toStdString();
    EXPECT_TRUE(answers.asked.contains(SyncDataText::SaveMerged));
    // One call of phoneEdits reaches the merge as two additions and no update: the category is one
    // of the two records.
    EXPECT_TRUE(progress.statuses().contains(QStringLiteral("追加: 2件 更新: 0件")))
        << progress.statuses().join(u',').toStdString() << answers.asked.join(u',').toStdString();
    EXPECT_TRUE(progress.events.contains(QStringLiteral("show")));
    // The file now holds a phone book made from the merged book.
    EXPECT_EQ(headerOf(file).TerminalId, FmxBackupText::ParentTerminal);
    EXPECT_TRUE(tempDBs().isEmpty()) << tempDBs().join(u',').toStdString();
    // The last entry must be false, or the exchange would have ended with the program still marked
    // busy.
    EXPECT_EQ(busyLog.last(), false);

    // Merging the rewritten file again is refused before any question.
    const QStringList before = bookState(pc());
    answers.asked.clear();
    sync.FileMerge(file);
    // The comparison takes the whole list, so a kQuestion or SaveMerged slipping in beside the
    // refusal would fail here too.
    EXPECT_EQ(answers.asked, QStringList{SyncDataText::FromPc});
    EXPECT_EQ(bookState(pc()), before);
    EXPECT_TRUE(tempDBs().isEmpty());

    // The phone adopts the rewritten file again and the next merge takes its new edit.
    phoneEdits(file, QStringLiteral("お茶"), QDate(2025, 2, 1));
    sync.FileMerge(file);
    // The file carries both categories by now, because it was rewritten from the merged book. A
    // count of 1 for each shows that the new one went in and the old one was not added a second
    // time.
    EXPECT_EQ(categories(QStringLiteral("お茶")), 1);
    EXPECT_EQ(categories(QStringLiteral("おやつ")), 1);
}

// Each row makes a fresh file and edits it on the phone, prepares it if the row says so, and takes
// its snapshots of file and book just before the merge. The outcome is then judged against those
// snapshots.
TEST_F(SyncFileExchange, BadFilesAndEveryCancelEndWithAMessageAndLeaveBookAndFileAsTheyWere)
{
    struct Case {
        const char* name;
        // An empty function leaves the phone-edited file as it is.
        std::function<void(QString& file)> prepare;  // from a phone-edited file
        // Pairs of a question's text and the button pressed for it. A row without pairs relies on
        // how the fixture answers by default.
        QList<std::pair<QString, MsgButton>> answers;
        // Empty means that something must be shown, whatever its text. For a merged row this is
        // compared with the beginning of the last status instead.
        QString message;      // the last thing shown
        bool merged = false;  // the category reached the PC book
        // Holds for the merged row as well: it answers No to the rewrite, so the book changes and
        // the file does not.
        bool fileKept = true;
    };
    // The first row needs the explicit length 16 because its text contains zero bytes. It is a
    // little-endian count of 4, the two UTF-16 units P and K which that count covers, four bytes
    // for the dashes and four for "rest".
    const QList<Case> cases{
        // A header text that reads, but is not the magic.
        {"not a phone stream",
         [](QString& file) { StreamFile::WriteWhole(file, QByteArray("\x04\0\0\0P\0K\0-\0-\0rest", 16)); }, {},
         FmxBackupText::NotOurs},
        {"damaged", [](QString& file) { StreamFile::WriteWhole(file, fileBytes(file).left(200)); }, {}, {}},
        {"missing", [](QString& file) { QFile::remove(file); }, {}, {}},
        {"cancel the file question", {}, {{kQuestion, MsgButton::No}}, SyncDataText::MergeCancelled},
        {"keep the file", {}, {{SyncDataText::SaveMerged, MsgButton::No}}, QStringLiteral("追加"), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The PC book is shared by the rows, so each gets its own category and file name; what an
        // earlier row merged cannot satisfy the count of a later one.
        const QString category = QStringLiteral("品%1").arg(++n);
        TSyncData sync(progress, hooks());
        QString file = makeFile(sync, QStringLiteral("f%1.ibzbk").arg(n));
        phoneEdits(file, category);
        if (c.prepare) c.prepare(file);
        // Taken after the preparation: a damaged file has to stay exactly as damaged as it was
        // found.
        const QByteArray bytes = fileBytes(file);
        const QStringList before = bookState(pc());
        answers.answers = c.answers;
        answers.asked.clear();
        sync.FileMerge(file);
        ASSERT_FALSE(answers.asked.isEmpty());
        if (!c.message.isEmpty() && !c.merged) EXPECT_EQ(answers.asked.last(), c.message);
        if (c.merged) {
            EXPECT_EQ(categories(category), 1);
            // The counts follow this word in the status, so the beginning is enough.
            EXPECT_TRUE(progress.statuses().last().startsWith(c.message));
        } else {
            EXPECT_EQ(bookState(pc()), before);
        }
        if (c.fileKept) EXPECT_EQ(fileBytes(file), bytes);
        EXPECT_TRUE(tempDBs().isEmpty()) << tempDBs().join(u',').toStdString();
        // An exchange that logs nothing passes here: with an empty log the index is -1 and value()
        // returns its default, false.
        EXPECT_EQ(busyLog.value(busyLog.size() - 1, false), false);
    }
}

// Three conditions have to meet before the file is rewritten: no account book was running, the one
// started here ended by itself, and the user said Yes. Each row after the first breaks one of
// them.
TEST_F(SyncFileExchange, ADirectOpenSavesTheEditBackOnlyWhenTheAccountBookEndedByItselfAndTheUserSaysYes)
{
    struct Case {
        const char* name;
        bool running = false;
        // Becomes the return value of runKakeibo, which is how the exchange learns of a forced
        // end.
        bool endsByItself = true;
        MsgButton save = MsgButton::Yes;
        QString message;  // last shown
        bool saved = false;
    };
    const QList<Case> cases{
        {"ended, Yes", false, true, MsgButton::Yes, SyncDataText::SavedInfo, true},
        {"ended, No", false, true, MsgButton::No, SyncDataText::SaveEdited, false},
        {"ended by force", false, false, MsgButton::Yes, SyncDataText::StartFailed, false},
        {"already running", true, true, MsgButton::Yes, SyncDataText::AlreadyRunning, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString category = QStringLiteral("直%1").arg(++n);
        TSyncData sync(progress, hooks());
        const QString file = makeFile(sync, QStringLiteral("d%1.ibzbk").arg(n));
        // The phone's edit gets a different category from the one the account book adds later, so
        // finding the latter in the saved file proves the save back.
        phoneEdits(file, QStringLiteral("前%1").arg(n));
        const QByteArray bytes = fileBytes(file);
        kakeiboRunning = c.running;
        ranOn.clear();
        // The account book edits the book it was given, as the user would.
        runKakeibo = [&](const QString& db) {
            // The category is added even when the end is forced. The unchanged file in that row
            // therefore means that the edit was dropped, not that there was none.
            TPhoneSimulator(db).AddCategory({category});
            return c.endsByItself;
        };
        answers.answers = {{SyncDataText::SaveEdited, c.save}};
        answers.asked.clear();
        sync.FileDirectOpen(file);
        EXPECT_EQ(sync.SyncMode(), smFileDirect);
        ASSERT_FALSE(answers.asked.isEmpty());
        // After a No nothing more is shown, so in that row the question itself is the last text.
        EXPECT_EQ(answers.asked.last(), c.message);
        // The question depends on how the account book ended and not on the scripted answer, so it
        // has to be absent from the forced and the already running rows.
        EXPECT_EQ(answers.asked.contains(SyncDataText::SaveEdited), !c.running && c.endsByItself);
        EXPECT_EQ(ranOn.size(), c.running ? 0 : 1);
        if (c.saved) {
            // A direct edit saved back is marked with PcDummyTerminal, where a made or merged file
            // carries ParentTerminal.
            EXPECT_EQ(headerOf(file).TerminalId, FmxBackupText::PcDummyTerminal);
            EXPECT_EQ(headerOf(file).DataName, kBook);
            const QString db = folder.file(QStringLiteral("check.ib"));
            // Unpack should start from a path with no file, so that the count below can come only
            // from the saved stream.
            QFile::remove(db);
            TPhoneSimulator back = TPhoneSimulator::Unpack(file, db);
            EXPECT_EQ(back.Value(QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE NAME = :N"),
                                 {{QStringLiteral("N"), category}})
                          .toInt(),
                      1);
            QFile::remove(db);
        } else {
            EXPECT_EQ(fileBytes(file), bytes);
        }
        // The temporary database is gone in every case.
        EXPECT_TRUE(tempDBs().isEmpty()) << tempDBs().join(u',').toStdString();
        // The name is given up along with the database; a name that is still set means an edit is
        // being held.
        EXPECT_TRUE(sync.FileDirectDBFileName().isEmpty());
    }
}

TEST_F(SyncFileExchange, AWriteThatFailsMidwayLeavesTheOldFile)
{
    TSyncData sync(progress, hooks());
    const QString file = makeFile(sync);
    phoneEdits(file, QStringLiteral("おやつ"));
    const QByteArray bytes = fileBytes(file);
    // The hook is called during the writing of the file, so its exception acts like a disk error
    // at that point. It is set after makeFile, which needed a write that works.
    sync.SetWriteHook([](qint64) { throw zk::Exception(QStringLiteral("書き込みエラー")); });
    answers.asked.clear();
    sync.FileMerge(file);
    // The merge itself went in; the rewrite of the file failed and said so.
    EXPECT_EQ(categories(QStringLiteral("おやつ")), 1);
    // The text of the exception reaches the user unchanged.
    EXPECT_EQ(answers.asked.last(), QStringLiteral("書き込みエラー"));
    EXPECT_EQ(fileBytes(file), bytes);
    // The trailing asterisk also matches names such as "わが家.ibzbk.part", so a half-written file
    // left beside the old one would appear in the list.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.ibzbk*")}, QDir::Files),
              QStringList{QStringLiteral("わが家.ibzbk")});
    EXPECT_TRUE(tempDBs().isEmpty());
}

TEST_F(SyncFileExchange, AFailedSaveBackKeepsTheEditAndSaysWhereItIs)
{
    // Declared outside the block because the path is needed after the TSyncData is gone.
    QString kept;
    const QString file = folder.file(QStringLiteral("d.ibzbk"));
    {
        // The block ends the life of this object before the last checks, so they also cover what
        // its destructor does with the kept database.
        TSyncData sync(progress, hooks());
        makeFile(sync, QStringLiteral("d.ibzbk"));
        phoneEdits(file, QStringLiteral("前"));
        const QByteArray bytes = fileBytes(file);
        runKakeibo = [](const QString& db) {
            TPhoneSimulator(db).AddCategory({QStringLiteral("直した")});
            return true;
        };
        // No answer is scripted for the save question in this test. The write error expected below
        // shows that the save was attempted.
        sync.SetWriteHook([](qint64) { throw zk::Exception(QStringLiteral("書き込みエラー")); });
        answers.asked.clear();
        sync.FileDirectOpen(file);
        EXPECT_EQ(fileBytes(file), bytes);
        kept = sync.FileDirectDBFileName();
        // An empty path would make the remaining checks meaningless, so the test stops here.
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_TRUE(sync.FileDirectKept());
        EXPECT_TRUE(QFile::exists(kept));
        ASSERT_FALSE(answers.asked.isEmpty());
        const QString said = answers.asked.last();
        EXPECT_TRUE(said.startsWith(QStringLiteral("書き込みエラー"))) << said.toStdString();
        EXPECT_TRUE(said.contains(SyncDataText::EditKept));
        // The message shows the path with the platform's own separators, so the expected text is
        // converted the same way.
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(kept))) << said.toStdString();
        // Neither the cleanup of a later start nor the end of the run takes it.
        TSyncData::RemoveLeftoverTempDBs();
        EXPECT_TRUE(QFile::exists(kept));
        // The kept database does not count as a temporary one, which is why the list is empty
        // while the file is still there.
        EXPECT_TRUE(tempDBs().isEmpty()) << tempDBs().join(u',').toStdString();
    }
    ASSERT_TRUE(QFile::exists(kept));
    // Opening the database shows that the edit itself survived, not just a file of that name.
    EXPECT_EQ(TPhoneSimulator(kept)
                  .Value(QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE NAME = :N"), {{QStringLiteral("N"), QStringLiteral("直した")}})
                  .toInt(),
              1);
    // The program must leave this file alone, so the test has to take it away.
    QFile::remove(kept);
}

namespace {
// A phone stream whose database is `mb` MiB of zeros: a few hundred
// kilobytes that inflate a thousandfold.
QByteArray inflatingStream(int mb)
{
    QByteArray out;
    // Writes one header text as a four-byte little-endian count of bytes followed by its UTF-16
    // units, low byte first. "A.ib" has four characters, so it gets the count 8 and takes 12 bytes
    // in total.
    auto text = [&out](const QString& t) {
        char count[4];
        qToLittleEndian<qint32>(qint32(t.size() * 2), count);
        out.append(count, 4);
        for (const QChar c : t) {
            char unit[2];
            qToLittleEndian<quint16>(c.unicode(), unit);
            out.append(unit, 2);
        }
    };
    // The order matters because the texts have no tags. The second one, kBook, is what the
    // unpacking returns as DataName.
    for (const QString& t : {FmxBackupText::Magic1, kBook, QStringLiteral("2025/01/11 08:00:00"), QStringLiteral("phone"),
                             QStringLiteral("hanako"), QStringLiteral("A.ib"), kTerminal})
        text(t);
    zk::backup::ByteArraySink packed;
    {
        zk::backup::DeflateEncoder deflater(packed, 9);
        // One block of 1 MiB is written again and again, so making the stream does not itself need
        // the memory of the whole database.
        const QByteArray zeros(1 << 20, '\0');
        for (int i = 0; i < mb; ++i) deflater.write(zeros.constData(), zeros.size());
        // The encoder may still hold output until it is finished; without this call the packed
        // stream would lack its end.
        deflater.finish();
    }
    return out + packed.bytes;
}

}  // namespace

// The first half unpacks 96 MiB and measures memory, the second lowers the cap to 64 and expects
// both ways of opening the same stream to refuse it.
TEST_F(SyncFileExchange, APhoneStreamInflatesIntoItsFileAndPastTheCapIsRefusedLeavingNothing)
{
    TSyncData sync(progress, hooks());
    const QByteArray stream = inflatingStream(96);
    // The input is below 1 MiB, so it can hardly account for the growth measured later.
    ASSERT_LT(stream.size(), 1 << 20);
    const QString target = MakeTempDBName();
    // The peak only rises by itself. Without the reset, a higher peak from earlier work could hide
    // what this unpacking uses.
    zk::test::ResetPeakResident();
    const qint64 before = zk::test::PeakResidentKiB();
    ASSERT_GT(before, 0);
    EXPECT_EQ(sync.UnZipSaveToFile(stream, target).DataName, kBook);
    const qint64 grown = zk::test::PeakResidentKiB() - before;
    std::printf("a 96 MiB database unpacked with %lld KiB more at the peak\n", static_cast<long long>(grown));
    EXPECT_EQ(QFileInfo(target).size(), qint64(96) << 20);
    // 24 << 10 KiB is 24 MiB, a quarter of the database: enough for buffers, too little to hold
    // the 96 MiB at once.
    EXPECT_LT(grown, 24 << 10) << "KiB: the database was held in memory";
    QFile::remove(target);

    // Past the cap a phone book can reach: refused with its message, the
    // PC book untouched and nothing left in the work folder.
    AppSettings().WriteInteger(SyncKeys::Section, SyncKeys::MaxInflateMB, 64);
    const QString file = folder.file(QStringLiteral("zeros.ibzbk"));
    StreamFile::WriteWhole(file, stream);
    const QStringList bookBefore = bookState(pc());
    answers.asked.clear();
    sync.FileMerge(file);
    ASSERT_FALSE(answers.asked.isEmpty());
    EXPECT_TRUE(answers.asked.last().startsWith(FmxBackupText::Damaged)) << answers.asked.last().toStdString();
    EXPECT_TRUE(answers.asked.last().contains(QStringLiteral("64 MB"))) << answers.asked.last().toStdString();
    EXPECT_EQ(bookState(pc()), bookBefore);
    // Lists every file, hidden ones included, and not just the names tempDBs looks for, so a
    // partial output under another name is found too.
    EXPECT_TRUE(QDir(workFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(workFolder()).entryList(QDir::Files | QDir::Hidden).join(u',').toStdString();
    answers.asked.clear();
    sync.FileDirectOpen(file);
    // With nothing shown, value(0) gives an empty text and the check fails without reading past
    // the list. The refusal is the first text, so no question came before it.
    EXPECT_TRUE(answers.asked.value(0).startsWith(FmxBackupText::Damaged));
    EXPECT_TRUE(ranOn.isEmpty());
    EXPECT_TRUE(QDir(workFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The table mixes names the cleanup has to take with near misses it has to leave, in the work
// folder as well as the backup folder. One call then has to tell them apart.
TEST_F(SyncFileExchange, WhatAnEarlierRunLeftGoesAtStartAndNothingElse)
{
    // Points the backup place into the test's own folder, since the cleanup deletes files there.
    AppSettings().WriteString(SyncKeys::Section, SyncKeys::BackUpPlace, folder.file(QStringLiteral("auto")));
    const QString work = workFolder(), backups = folder.file(QStringLiteral("auto"));
    QDir().mkpath(work);
    QDir().mkpath(backups);
    // 32 hexadecimal digits in both cases, so a match on capitals or small letters alone would
    // miss these files.
    const QString hex = QStringLiteral("0123456789ABCDEF0123456789abcdef");
    // A merge's backup copy of the PC book, cut short while restored.
    const QString mergeCopy = QDir(work).filePath(QStringLiteral("merge-backup-Ab12xY"));
    const struct {
        QString file;
        bool leftover;
    } files[] = {
        {QDir(work).filePath(hex + QStringLiteral("Zumika.ib")), true},        // a temporary database
        {QDir(work).filePath(hex + QStringLiteral(".ib")), true},              // a phone book being made
        {QDir(work).filePath(hex + QStringLiteral("Zumika.ib.Ab12xY")), true}, // its save cut short
        {QDir(backups).filePath(QStringLiteral("わが家_new.ibzbk.part")), true},  // a new generation
        {QDir(backups).filePath(QStringLiteral("わが家_old.fdb.part")), true},    // the oldest, set aside
        {CompressFileName(), true},
        {QDir(mergeCopy).filePath(QStringLiteral("book.fdb")), true},
        {QDir(mergeCopy).filePath(QLatin1Char('~') + hex + QStringLiteral(".zkrestore")), true},
        {QDir(work).filePath(QStringLiteral("merge-backup-old/book.fdb")), false},
        {QDir(work).filePath(QStringLiteral("保存/book.fdb")), false},
        {QDir(work).filePath(QStringLiteral("mine.ib")), false},
        {QDir(work).filePath(QStringLiteral("編集データ_20250101_120000.ib")), false},  // a kept edit
        {QDir(work).filePath(hex + QStringLiteral("Zumika.ib.txt")), false},
        {QDir(backups).filePath(QStringLiteral("わが家_1.ibzbk")), false},
        {QDir(backups).filePath(QStringLiteral("わが家_new.ibzbk")), false},
    };
    for (const auto& f : files) {
        // Some entries lie in subfolders, which have to exist before the file can be written.
        QDir().mkpath(QFileInfo(f.file).path());
        StreamFile::WriteWhole(f.file, "x");
    }
    TSyncData::RemoveLeftoverTempDBs();
    for (const auto& f : files) EXPECT_EQ(QFile::exists(f.file), !f.leftover) << f.file.toStdString();
    // The merge copy's folder has to go as well, not just the two files in it.
    EXPECT_FALSE(QFileInfo::exists(mergeCopy));
}

// ---------------------------------------------------------------------------
// The rewrite of a phone book file killed at any moment leaves one whole
// stream: the old one or the new one.

ZK_CRASH_WRITER(RewritePhoneFile)
{
    // args: the target, then the two streams it is rewritten with in turn
    const QByteArray a = fileBytes(args.value(1)), b = fileBytes(args.value(2));
    // Without both streams the loop would write empty files and every trial would be meaningless,
    // so the writer gives up with an exit code of its own.
    if (a.isEmpty() || b.isEmpty()) std::exit(4);
    // Reported once both streams are in memory, so that the kills fall into the rewriting and not
    // into the reading before it.
    zk::test::CrashWriterReady();
    // The loop has no end of its own: the writer runs until it is killed. Taking turns makes each
    // write change the content, so a mixture of the two could be seen.
    for (bool first = true;; first = !first) {
        StreamFile::WriteWhole(args.value(0), first ? a : b);
        zk::test::CrashUnitDone();
    }
}

TEST_F(SyncFileExchange, ARewriteKilledAtAnyMomentLeavesAWholePhoneBookFile)
{
    TSyncData sync(progress, hooks());
    const QString a = makeFile(sync, QStringLiteral("a.ibzbk"));
    const QString b = makeFile(sync, QStringLiteral("b.ibzbk"));
    phoneEdits(b, QStringLiteral("おやつ"));
    const QString target = folder.file(QStringLiteral("target.ibzbk"));
    // The target starts as a whole stream, so a kill before the first write completes also finds a
    // valid file.
    ASSERT_TRUE(QFile::copy(a, target));
    const QByteArray bytesA = fileBytes(a), bytesB = fileBytes(b);
    // Runs this test program again as the writer named above and calls the function with the
    // target as each kill left it.
    zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("RewritePhoneFile"), {target, a, b}),
                         zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
                             const QByteArray now = fileBytes(target);
                             EXPECT_TRUE(now == bytesA || now == bytesB) << now.size();
                             const QString db = folder.file(QStringLiteral("unpacked.ib"));
                             QFile::remove(db);
                             // Beyond the equal bytes, the stream has to unpack and the database
                             // in it has to pass as a book.
                             TFmxBackup::ReadDecompessBackUpFile(target, db);
                             EXPECT_TRUE(zk::test::ValidateBook(db));
                             QFile::remove(db);
                         });
}

namespace {
// The program's own password dialog, answered through its buttons as a
// user would: each answer in turn, a text typed and OK, or nullopt for
// "キャンセル". Every other question goes to the fixture's answers.
class PasswordDialogUser : public zk::IPrompt {
public:
    explicit PasswordDialogUser(AnswerByText& others) : m_others(others) {}
    // Taken from the front. Once the list is empty further requests are cancelled, so a dialog
    // that keeps asking cannot hang the test.
    QList<std::optional<QString>> answers;
    QStringList messages;
    MsgButton ask(const QString& text, zk::MsgType type, const QList<MsgButton>& buttons, MsgButton def) override
    {
        return m_others.ask(text, type, buttons, def);
    }
    std::optional<QString> askPassword(const QString& message) override
    {
        messages << message;
        const std::optional<QString> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
        TPasswordDlg& dlg = m_sync.PasswordDlg();
        // askPassword below does not return until the dialog is closed, so the buttons have to be
        // pressed from a timer that runs in the dialog's own event loop.
        QTimer press;
        press.setInterval(20);
        QObject::connect(&press, &QTimer::timeout, [&] {
            if (!dlg.isVisible()) return;
            // Stopped before the click, so one dialog gets one answer.
            press.stop();
            if (!answer) {
                dlg.BtnCancel()->click();
                return;
            }
            dlg.EditPassword()->setText(*answer);
            dlg.BtnOK()->click();
        });
        press.start();
        // The function above refers to local variables. They stay valid because this call returns
        // only after the dialog has closed.
        return m_sync.askPassword(message);
    }

private:
    AnswerByText& m_others;
    TSyncPrompt m_sync;
};
}  // namespace

TEST_F(SyncFileExchange, CancellingTheBookPasswordEndsTheExchangeAndChangesNothing)
{
    TSyncData sync(progress, hooks());
    const QString file = makeFile(sync);
    phoneEdits(file, QStringLiteral("おやつ"));
    // The password is set after the file was made and edited, so neither of those steps asks for
    // it.
    pc().sql(QStringLiteral("INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES ('User', 'Password', 'abc12345')"));
    PasswordDialogUser user(answers);
    // Declared after user, so it is destroyed first and the prompt is not left pointing at an
    // object that is gone.
    zk::PromptScope scope(user);
    const QByteArray bytes = fileBytes(file);
    const QStringList before = bookState(pc());

    // A merge: the file question, the password cancelled, the merge's failure and nothing else.
    answers.asked.clear();
    sync.FileMerge(file);
    EXPECT_EQ(user.messages, QStringList{QStringLiteral("パスワードを入力してください。")});
    ASSERT_EQ(answers.asked.size(), 2) << answers.asked.join(u'|').toStdString();
    EXPECT_TRUE(answers.asked.first().startsWith(kQuestion));
    EXPECT_EQ(answers.asked.last(), SyncDataText::MergeFailed);
    EXPECT_EQ(bookState(pc()), before);
    EXPECT_EQ(fileBytes(file), bytes);
    EXPECT_TRUE(tempDBs().isEmpty()) << tempDBs().join(u',').toStdString();
    // Here the default is true, so an empty log fails: the merge must have reported itself busy
    // and then finished.
    EXPECT_EQ(busyLog.value(busyLog.size() - 1, true), false);

    // Making a phone book file: no file, the making's failure only.
    const QString made = folder.file(QStringLiteral("new.ibzbk"));
    user.messages.clear();
    answers.asked.clear();
    EXPECT_FALSE(sync.PcToNewSmFile(kBook, kBook, made, {}, FmxBackupText::ParentTerminal, SyncVersionToOdsVersion(1)));
    EXPECT_EQ(user.messages.size(), 1);
    EXPECT_EQ(answers.asked, QStringList{SyncDataText::MakeFailed});
    EXPECT_FALSE(QFile::exists(made));
    EXPECT_EQ(bookState(pc()), before);
    EXPECT_TRUE(tempDBs().isEmpty()) << tempDBs().join(u',').toStdString();

    // A wrong text asks again; the right one lets the same merge through.
    user.answers = {QStringLiteral("wrong"), QStringLiteral("abc12345")};
    user.messages.clear();
    answers.answers = {{SyncDataText::SaveMerged, MsgButton::No}};
    sync.FileMerge(file);
    EXPECT_EQ(user.messages, (QStringList{QStringLiteral("パスワードを入力してください。"),
                                          QStringLiteral("パスワードが違います。もう一度。")}));
    // The count is 1 and not more, so the cancelled attempt left nothing behind that this merge
    // could have doubled.
    EXPECT_EQ(categories(QStringLiteral("おやつ")), 1);
}
