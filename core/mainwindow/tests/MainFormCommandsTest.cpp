/*
 * Drives the main window through its actions and checks what the user would notice: messages,
 * files, checked and enabled states, and the current screen. Tests that need a book or screens set
 * them up with registerBook and probe before start, because the window finds them while starting.
 * The probe screens stand in for real ones: leave decides whether a screen lets itself be left,
 * and saves counts its saves. Messages collect in prompt.asked.
 */
#include "MainWindowFixture.h"

#include "BarHelpRoutines.h"
#include "Cp932.h"
#include "GridExport.h"

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using zk::test::MainWindow;
using zk::test::ProbeScreen;

// Runs the CSV command twice on a small list, once cancelled and once with a name, then empties
// the list to see the commands go off.
TEST_F(MainWindow, GridExportsWriteTheShownColumnsOfTheScreensList)
{
    registerBook();
    probe({fkDeru});
    start();
    ProbeScreen* deru = probes.at(fkDeru);
    // Column 1 is hidden and has no items; neither its heading nor an empty field may appear in
    // the file. The model is declared before the view, so it outlives it.
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("日付"), QStringLiteral("内部"), QStringLiteral("品名")});
    model.setItem(0, 0, new QStandardItem(QStringLiteral("2026/03/01")));
    model.setItem(0, 2, new QStandardItem(QStringLiteral("牛乳")));
    model.setItem(1, 0, new QStandardItem(QStringLiteral("2026/03/02")));
    model.setItem(1, 2, new QStandardItem(QStringLiteral("パン")));
    QTableView view;
    view.setModel(&model);
    view.setColumnHidden(1, true);
    deru->SetExportGrid1(&view);

    QString answer;
    QStringList dialogs;
    // The lambda holds answer by reference, so changing the variable later changes what the next
    // dialog returns.
    window->Services().SaveFileDialog = [&](const QString& caption, const QString&, const QString&) {
        dialogs << caption;
        return answer;
    };
    QMenu* menu = window->ExportPopupMenu(1);
    ASSERT_NE(menu, nullptr);
    // The menu is not really opened. The signal is sent by hand because the popup index and the
    // enabled states are expected to be current after it.
    emit menu->aboutToShow();
    EXPECT_EQ(window->ExportPopupIndex(), 1);
    QAction* csv = window->Action("ActOutputCSV");
    ASSERT_TRUE(csv->isEnabled());

    // A cancelled dialog writes nothing and says nothing.
    csv->trigger();
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("CSV出力(標準)")});
    EXPECT_TRUE(prompt.asked.isEmpty());

    answer = folder.file(QStringLiteral("明細"));  // the default extension is added
    csv->trigger();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("保存しました。")});
    QFile f(answer + QStringLiteral(".csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = zk::Cp932::decode(f.readAll());
    // Two of three columns remain, each field in quotes and each row ended by CR LF, the last one
    // too.
    EXPECT_EQ(text, QStringLiteral("\"日付\",\"品名\"\r\n\"2026/03/01\",\"牛乳\"\r\n\"2026/03/02\",\"パン\"\r\n"));

    // An empty list: the save commands are off.
    model.removeRows(0, 2);
    // The signal is sent again so that the commands are judged against the list as it is now, with
    // no rows.
    emit menu->aboutToShow();
    EXPECT_FALSE(csv->isEnabled());
    EXPECT_FALSE(window->Action("ActQGSaveExcelX")->isEnabled());
}

TEST_F(MainWindow, TheScheduledSwitchStaysWhenTheScreenCannotSave)
{
    registerBook();
    probe({fkDeru});
    start();
    ProbeScreen* deru = probes.at(fkDeru);
    QAction* reserve = window->Action("ActShowReserve");
    // The starting value is not assumed; both halves of the test compare with it.
    const bool before = CommonState().IncludeReseved();
    deru->leave = false;  // its save fails
    // Triggering a checkable action flips its check mark by itself, so after a refusal the mark
    // must be back in step with the unchanged setting.
    reserve->trigger();
    EXPECT_EQ(CommonState().IncludeReseved(), before);
    EXPECT_EQ(reserve->isChecked(), before);

    deru->leave = true;
    reserve->trigger();
    EXPECT_EQ(CommonState().IncludeReseved(), !before);
    EXPECT_EQ(reserve->isChecked(), !before);
}

TEST_F(MainWindow, AJumpToAnUnknownOrDeletedLineDoesNothing)
{
    registerBook();
    probe({fkDeru});
    start();
    zk::test::BookSql(file, QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, "
                                           "RESERVED, RECEIPTNO, ORIGIN, STYLE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) "
                                           "VALUES (77, '2026-03-01', 1, 101, 100, 500, False, 0, 2, 1, True, 1, 'T', "
                                           "CURRENT_TIMESTAMP)"));
    ProbeScreen* deru = probes.at(fkDeru);
    // Taken after the start, so saves made while the window came up do not count.
    const int saves = deru->saves;
    JumpToMeisai(77);   // deleted
    JumpToMeisai(4711); // unknown
    EXPECT_EQ(deru->saves, saves);  // the screen was not asked to be left
    EXPECT_EQ(window->CurrentFrame(), deru);
}

TEST_F(MainWindow, HelpWithoutAHelpFileSaysSo)
{
    start();
    int opened = 0;
    // Counts the calls instead of opening a viewer, and reports success.
    SetHelpOpener([&](const QString&, int) {
        ++opened;
        return true;
    });
    QFile::remove(HelpFilePath());
    window->Action("HelpContents1")->trigger();
    EXPECT_EQ(prompt.asked.last(), NoHelpMessage);
    EXPECT_EQ(opened, 0);

    {
        // The block closes the file before the command runs. An empty one is enough, since only
        // its presence is tested.
        QFile help(HelpFilePath());
        ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    }
    prompt.asked.clear();
    window->Action("HelpContents1")->trigger();
    QFile::remove(HelpFilePath());
    // The opener refers to the local counter, so it is taken out before the function ends.
    SetHelpOpener({});
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(prompt.asked.isEmpty());
}

TEST_F(MainWindow, TheMdiStyleShowsScreensAsChildWindows)
{
    // Stored before start, because the window chooses its style while starting.
    AppSettings().WriteInteger("MainForm", "ViewStyle", 1);
    registerBook();
    probe({fkItiran, fkDeru});
    start();
    ASSERT_FALSE(window->InRescueMode()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(MdiMode);
    EXPECT_FALSE(window->PageControl()->isVisible());
    EXPECT_TRUE(window->menuBar()->isVisible());
    auto* area = window->findChild<QMdiArea*>(QStringLiteral("MdiArea"));
    // Two screens are registered but one child is open: the other appears when its command is
    // triggered below.
    ASSERT_EQ(area->subWindowList().size(), 1);
    EXPECT_EQ(window->CurrentFrame(), probes.at(fkDeru));
    EXPECT_TRUE(window->Action("ActDeru")->isChecked());
    for (QShortcut* s : window->findChildren<QShortcut*>()) EXPECT_TRUE(s->isEnabled());

    window->Action("ActItiran")->trigger();
    ASSERT_EQ(area->subWindowList().size(), 2);
    EXPECT_EQ(window->CurrentFrame(), probes.at(fkItiran));

    // Activating another child while the current screen refuses to be left
    // keeps the current one.
    probes.at(fkItiran)->leave = false;
    QMdiSubWindow* deruWindow = nullptr;
    // The area lists frames, not screens, so the right one is found by the widget inside it.
    for (QMdiSubWindow* w : area->subWindowList())
        if (w->widget() == probes.at(fkDeru)) deruWindow = w;
    ASSERT_NE(deruWindow, nullptr);
    area->setActiveSubWindow(deruWindow);
    // Lets events queued by the activation run, so the checks see the settled state. Both the
    // window's current screen and the area's active child must agree.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->CurrentFrame(), probes.at(fkItiran));
    EXPECT_EQ(area->activeSubWindow()->widget(), probes.at(fkItiran));
}

// No ViewStyle is stored here, so the window starts in its default style. The shortcuts exist all
// the same, 14 of them, but are switched off; the test above expects them on.
TEST_F(MainWindow, AltLettersAreForTheMdiStyleOnly)
{
    registerBook();
    start();
    const QList<QShortcut*> shortcuts = window->findChildren<QShortcut*>();
    ASSERT_EQ(shortcuts.size(), 14);
    for (QShortcut* s : shortcuts) EXPECT_FALSE(s->isEnabled());
}

}  // namespace
