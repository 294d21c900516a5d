#pragma once
// The file exchanges' fixture: the registered PC book, a phone book file
// made from it and edited by the phone simulator, answers by the start of
// the question.
#include "CrashHarness.h"
#include "MergeFixture.h"
#include "StreamFile.h"
#include "SyncData.h"
#include <QBuffer>
#include <QDir>
#include <QFile>

using namespace merge_test;
using zk::MsgButton;

namespace syncfile_test {
// Answers by the start of the question (Yes otherwise) and records each.
class AnswerByText : public zk::IPrompt {
public:
    QList<std::pair<QString, MsgButton>> answers;
    QStringList asked;
    std::function<void(const QString&)> onAsk;
    MsgButton ask(const QString& text, zk::MsgType, const QList<MsgButton>& buttons, MsgButton) override
    {
        asked << text;
        if (onAsk) onAsk(text);
        for (const auto& [start, answer] : answers)
            if (text.startsWith(start)) return answer;
        return buttons.contains(MsgButton::Yes) ? MsgButton::Yes : MsgButton::OK;
    }
};

inline QByteArray fileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline TBackupInfo headerOf(const QString& name)
{
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return TFmxBackup::ReadBackUpInfo(f);
}

inline const QString kQuestion = QStringLiteral("ファイル情報：");

class SyncFileExchange : public ::testing::Test, protected MergeFixture {
protected:
    void SetUp() override { setUpMerge(); }
    void TearDown() override { tearDownBook(); }

    TSyncHooks hooks()
    {
        TSyncHooks h;
        h.ChooseBook = [](QString& name) {
            name = kBook;
            return true;
        };
        h.IsKakeiboRunning = [this] { return kakeiboRunning; };
        h.RunKakeibo = [this](const QString& db) {
            ranOn << db;
            return runKakeibo ? runKakeibo(db) : true;
        };
        h.SetBusy = [this](bool busy) { busyLog << busy; };
        return h;
    }
    // "スマホ用の家計簿ファイルを作成": the PC book as a phone book file.
    QString makeFile(TSyncData& sync, const QString& name = QStringLiteral("わが家.ibzbk"))
    {
        const QString file = folder.file(name);
        EXPECT_TRUE(sync.PcToNewSmFile(kBook, kBook, file, {}, FmxBackupText::ParentTerminal,
                                       SyncVersionToOdsVersion(1)));
        return file;
    }
    // The phone adopts the file, adds a category and a receipt of two lines
    // on the day `day` and sends it back into the same file the day after.
    void phoneEdits(const QString& file, const QString& category, const QDate& day = QDate(2025, 1, 10))
    {
        const QString db = folder.file(QStringLiteral("onphone.ib"));
        QFile::remove(db);
        TPhoneSimulator phone = TPhoneSimulator::Unpack(file, db);
        phone.Adopt(kTerminal);
        phone.SetClock(QDateTime(day, QTime(12, 0)));
        phone.AddCategory({category});
        phone.AddReceipts(day, 1, 2, 101, 100);
        phone.Pack(file, QDateTime(day.addDays(1), QTime(8, 0)));
        QFile::remove(db);
    }
    int categories(const QString& name) const
    {
        return pc().value(QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE NAME = '%1'").arg(name)).toInt();
    }
    QStringList tempDBs() const
    {
        return QDir(workFolder()).entryList({QStringLiteral("*Zumika.ib")}, QDir::Files);
    }

    AnswerByText answers;
    zk::PromptScope answerScope{answers};
    bool kakeiboRunning = false;
    std::function<bool(const QString&)> runKakeibo;
    QStringList ranOn;
    QList<bool> busyLog;
};
}  // namespace syncfile_test
