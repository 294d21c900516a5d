/*
 * Takes one local book file through a check, a repair on a copy and the replacement of the
 * original, and asks the user before each of these steps. RunBookCheck turns away server books and
 * an empty path before it closes anything. From then on a local guard object owns the duty to open
 * the book again, so the later exits can simply return. LostRowsText turns the row counts of the
 * repair into the text on which the user decides about the replacement.
 */
#include "BookCheckRun.h"

#include "BookRepair.h"
#include "Connection.h"
#include "DatMod.h"
#include "Exceptions.h"
#include "Prompt.h"

#include <QDir>
#include <QFile>
#include <QLocale>

// Tables with equal counts are left out, and a negative damaged count means the table could not be
// read. With 1200 rows before and 1150 after, the line shows "1,200" and "1,150", grouped by the
// Japanese locale.
QString LostRowsText(const QList<zk::db::TableRows>& rows)
{
    const QLocale numbers(QLocale::Japanese);
    QStringList lines;
    for (const zk::db::TableRows& r : rows) {
        if (r.damaged == r.repaired) continue;
        if (r.damaged < 0)
            lines << QStringLiteral("%1: 壊れた家計簿では読めません → 修復後 %2 行").arg(r.table, numbers.toString(r.repaired));
        else
            lines << QStringLiteral("%1: %2 行 → %3 行（%4 行が失われます）")
                         .arg(r.table, numbers.toString(r.damaged), numbers.toString(r.repaired),
                              numbers.toString(r.lost()));
    }
    if (lines.isEmpty()) return QStringLiteral("失われる行はありません。");
    return QStringLiteral("テーブルごとの行数（壊れた家計簿 → 修復した家計簿）:\n") + lines.join(u'\n');
}

void RunBookCheck(TDatMod& dm)
{
    // On the rescue screen no book is open: the one to check is the book
    // that could not be opened, whose settings the data module kept.
    const bool wasOpen = dm.DataBaseConnected();
    // A copy, so the settings stay at hand after the book is disconnected below.
    const zk::db::ConnectionParams params = dm.MainConnection().params();
    if (!params.server.isEmpty()) {
        zk::showMessage(QStringLiteral("サーバー上の家計簿は、ここでは検査できません。"), zk::MsgType::Warning);
        return;
    }
    const QString file = params.database;
    if (file.isEmpty()) {
        zk::showMessage(QStringLiteral("検査する家計簿がありません。"), zk::MsgType::Warning);
        return;
    }
    const QString shown = QDir::toNativeSeparators(file);
    const QString closing = wasOpen ? QStringLiteral("検査の間、家計簿を閉じます。") : QString();
    if (!zk::confirmOkCancel(QStringLiteral("家計簿を検査します: %1\n\n%2ほかのプログラムで"
                                            "この家計簿を開いている場合は、先に終了してください。")
                                 .arg(shown, closing)))
        return;
    // Taken before the disconnect, because the guard needs the name to open the same book again.
    const QString name = dm.CurrentDataName();
    dm.DisConnectDB(false);
    // An open book is opened again however the check ends; a book that
    // could not be opened is left to the next start.
    struct Again {
        TDatMod& dm;
        QString name;
        bool wasOpen;
        // Runs at every return below and after the catch block, so the result messages appear
        // while the book is still closed. Login follows only when the connection succeeds.
        ~Again()
        {
            if (wasOpen && dm.ConnectDataBase(name)) dm.LogIn(true);
        }
    } again{dm, name, wasOpen};

    const zk::db::BookCheck check = zk::db::checkBook(file);
    // A check that could not run is told apart from one that found errors, so this has to come
    // before sound() is asked.
    if (!check.failure.isEmpty()) {
        zk::showMessage(QStringLiteral("家計簿を検査できませんでした: %1\nほかのプログラムで開いていないか確認してください。\n\n%2")
                            .arg(shown, check.failure),
                        zk::MsgType::Error);
        return;
    }
    if (check.sound()) {
        zk::showMessage(QStringLiteral("家計簿を検査しました。問題は見つかりませんでした。"));
        return;
    }
    if (!zk::confirmOkCancel(QStringLiteral("家計簿に %1 件のエラーが見つかりました: %2\n\n修復しますか？\n修復は家計簿のコピーで"
                                            "行います。今の家計簿は、置き換えるまで変更しません。")
                                 .arg(check.errors)
                                 .arg(shown),
                             zk::MsgType::Warning))
        return;
    // The guard lives outside this block: when the repair or the replacement throws, the message
    // is shown first and the book is opened again afterwards.
    try {
        const zk::db::BookRepairResult repaired = zk::db::repairBookCopy(file);
        if (!repaired.check.sound()) {
            // A copy that will not take the book's place is deleted, here and when the user
            // declines below.
            QFile::remove(repaired.repairedFile);
            zk::showMessage(QStringLiteral("修復しても家計簿のエラーが残りました: %1\n今の家計簿は変更していません。"
                                           "バックアップから復元してください。")
                                .arg(shown),
                            zk::MsgType::Error);
            return;
        }
        if (!zk::confirmOkCancel(QStringLiteral("修復した家計簿を作りました。検査でエラーはありません。\n\n%1\n\n"
                                                "今の家計簿を、修復した家計簿に置き換えますか？\n"
                                                "壊れた家計簿は同じフォルダーに別の名前で残します。")
                                     .arg(LostRowsText(repaired.rows)))) {
            QFile::remove(repaired.repairedFile);
            return;
        }
        const QString kept = zk::db::replaceWithRepaired(file, repaired.repairedFile);
        // The guard reopens only a book that was open before, so in the other case the user is
        // told to restart.
        const QString restart =
            wasOpen ? QString() : QStringLiteral("\n\nずみか君を終了して、もう一度起動してください。");
        zk::showMessage(QStringLiteral("家計簿を修復した家計簿に置き換えました。\n壊れた家計簿は次の名前で残しました:\n%1%2")
                            .arg(QDir::toNativeSeparators(kept), restart));
    } catch (const zk::Exception& e) {
        zk::showMessage(e.message(), zk::MsgType::Error);
    }
}
