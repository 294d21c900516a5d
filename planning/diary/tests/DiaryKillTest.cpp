// Diary writes killed at any moment: the day's event and diary text, the
// day editor's save and a memo's save each land whole or not at all.
#include "DiaryBookFixture.h"

#include "BookList.h"
#include "ConnectionString.h"
#include "CrashHarness.h"
#include "FormDiaryEdit.h"
#include "FormMemoRandum.h"
#include "FrameRichEditor.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "TestDatabases.h"

#include <QLineEdit>
#include <QTabBar>

#include <cstdio>
#include <cstdlib>

using namespace zk::diarytest;

namespace {

// The writers and the checks after each kill share this day, and MakeDiaryBook puts its journal
// lines on others. A row found here is therefore taken as a writer's own.
const QDate kKillDay(2025, 5, 14);

// Runs in the writer's process. The book file is entered in the book list first, and the empty
// name then opens it from there. Exit code 2 marks a book that did not open, 3 a save that was
// refused.
void diaryKillOpen(TDatMod& dm, zk::ScriptedPrompt& prompt, const QString& file)
{
    UpdateUserName = QStringLiteral("tester");
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, file, false));
    if (!dm.OpenKakeibo(QString())) {
        std::fprintf(stderr, "no book: %s\n", qPrintable(prompt.asked.join(u'\n')));
        std::exit(2);
    }
}

// The page holds nothing but the given text, so the plain copy derived from it equals that text
// and can be compared with the title.
QByteArray diaryKillPage(const QString& text)
{
    QTextDocument doc;
    doc.setPlainText(text);
    return zk::rtf::WriteRtf(doc);
}

// The screen's save: the event and the text of one day, alternating.
ZK_CRASH_WRITER(SaveDiaryDay)
{
    // In place before the book is opened, so that messages from opening and saving gather in
    // prompt.asked, which the failure branches print.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    diaryKillOpen(dm, prompt, args.value(0));
    TDiaryList list(dm);
    list.Load(DiaryDays(drMonth, 2025, 5, kKillDay), kKillDay);
    zk::test::CrashWriterReady();
    // The loop has no end of its own: the process is killed from outside or leaves through a
    // refused save. The number wraps, 版99 being followed by 版0, so neighbouring saves still
    // differ.
    for (int i = 0;; ++i) {
        const QString v = QStringLiteral("版%1").arg(i % 100);
        // Title and page carry the same value in each round. A title 版7 beside a text 版6 would
        // thus show a save that landed by half.
        list.SetTitle(v);
        list.SetRichMemo(diaryKillPage(v));
        if (!list.Save()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
            std::exit(3);
        }
        zk::test::CrashUnitDone();
    }
}

// The day editor's save of the same two rows.
ZK_CRASH_WRITER(SaveDiaryEditDay)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    diaryKillOpen(dm, prompt, args.value(0));
    TDiaryList list(dm);
    list.Load(DiaryDays(drMonth, 2025, 5, kKillDay), kKillDay);
    TFormDiaryEdit edit(dm);
    zk::test::CrashWriterReady();
    for (int i = 0;; ++i) {
        const QString v = QStringLiteral("版%1").arg(i % 100);
        edit.SetDataSet(list, false);
        edit.EDTitle()->setText(v);
        // QLineEdit emits textEdited for typing but not for setText, so the signal is sent by hand
        // to make the change count as the user's.
        edit.EDTitle()->textEdited(v);
        edit.FrRichEdit()->Editor()->setPlainText(v);
        edit.FrRichEdit()->SetModified(true);
        if (!edit.SaveDay()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
            std::exit(3);
        }
        zk::test::CrashUnitDone();
    }
}

// A memo renamed and rewritten in one save.
ZK_CRASH_WRITER(SaveMemoPad)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    diaryKillOpen(dm, prompt, args.value(0));
    TFormMemoRandum pad(dm, nullptr);
    pad.LoadTabs();
    // This save comes before the loop so that a kill at any later moment finds a memo row. The
    // check insists on one, and accepts it with an empty text.
    if (!pad.SaveMemo()) std::exit(3);
    zk::test::CrashWriterReady();
    for (int i = 0;; ++i) {
        const QString v = QStringLiteral("版%1").arg(i % 100);
        // The rename asks for its name through this hook, which here answers without a dialog. The
        // text is captured by value because the hook outlives the round's own variable.
        pad.OnInputText = [v](const QString&, const QString&, const QString&) { return std::optional<QString>(v); };
        pad.ActRenameExecute();
        pad.FrRichEdit()->Editor()->setPlainText(v);
        pad.FrRichEdit()->SetModified(true);
        if (!pad.SaveMemo()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
            std::exit(3);
        }
        zk::test::CrashUnitDone();
    }
}

class DiaryKill : public DiaryBookFixture {
protected:
    // Kills the named writer again and again, and after each kill reads the day's two rows. An
    // ASSERT inside the lambda leaves only that trial's check, not the whole run.
    void RunDayKills(const char* writer)
    {
        // The list works on dm, so it goes before the book is closed. TearDown resets it again,
        // which does nothing on an empty pointer.
        list.reset();
        dm.LogOut(false, true);  // the book is the writer's alone
        int saved = 0;
        zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs(QString::fromLatin1(writer), {file}),
                             zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
                                 ASSERT_TRUE(zk::test::ValidateBook(file));
                                 const QVariant title = DayValue("SCHEDULE", "TITLE", kKillDay);
                                 const QVariant plain = DayValue("DIARY", "PLAINMEMO", kKillDay);
                                 // DayValue is invalid only when there is no row; a NULL column
                                 // gives "<NULL>". No event row means that no save had landed yet,
                                 // so the diary row must be missing too.
                                 if (!title.isValid()) {
                                     EXPECT_FALSE(plain.isValid());
                                     return;
                                 }
                                 ++saved;
                                 EXPECT_EQ(title, plain);
                             });
        std::printf("kills after a save: %d of %d\n", saved, zk::test::kDefaultKillTrials);
    }
};

TEST_F(DiaryKill, TheScreensSaveWritesTheEventAndTheTextTogether) { RunDayKills("SaveDiaryDay"); }

TEST_F(DiaryKill, TheDayEditorsSaveWritesTheEventAndTheTextTogether) { RunDayKills("SaveDiaryEditDay"); }

TEST_F(DiaryKill, AMemosNameAndTextLandTogether)
{
    list.reset();
    dm.LogOut(false, true);
    zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("SaveMemoPad"), {file}),
                         zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
                             ASSERT_TRUE(zk::test::ValidateBook(file));
                             zk::db::Connection c(other());
                             c.open();
                             zk::db::Query q(c);
                             q.setSql(QStringLiteral("SELECT TITLE, MEMORANDUM FROM MEMORANDUM WHERE DELETED = False"));
                             q.open();
                             ASSERT_TRUE(q.next());
                             const QString title = q.field(0).asVariant().toString();
                             const QByteArray memo = q.field(1).asVariant().toByteArray();
                             // A rename has to change the row in place: a second undeleted memo
                             // would mean that the old name was left beside the new one.
                             EXPECT_FALSE(q.next());
                             if (memo.isEmpty()) return;  // the first, empty save
                             QTextDocument doc;
                             zk::rtf::ReadRtf(memo, doc);
                             EXPECT_EQ(doc.toPlainText(), title);
                         });
}

}  // namespace
