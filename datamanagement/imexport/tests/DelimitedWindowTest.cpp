// Delimited text through the import window: the mapping frame, "次へ" to
// the read rows and to the journal lines, "保存する", the steps back, the
// conversion list's change, and pictures of each stage.
#include "ImExportFixture.h"

#include "FormImport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace zk::imexport;

namespace {

// Drives the import window over small CSV files, from the column mapping to the read rows, the
// journal lines and the save. Each step is taken by calling the button's handler or clicking the
// button, and is checked by the window's stage, its labels and counts in the book. Questions to
// the user go through the fixture's prompt, which hands out queued answers and records what was
// asked, so an answer must be queued before the click that needs it. The dialogs here also accept
// the tax settings and count how often they are shown.
class ScriptedWithZei : public ScriptedImportDialogs {
public:
    int zeiShown = 0;
    bool EditZei(THimokuConvert&, QStringList&) override
    {
        ++zeiShown;
        return true;
    }
};

class DelimitedWindow : public ImExportFixture {
protected:
    // Shows the window and lets pending events run before grabbing it, so that layout and painting
    // are done when the picture is taken. The window stays visible afterwards.
    void shot(QWidget& w, const char* name)
    {
        w.show();
        QApplication::processEvents();
        w.grab().save(zk::test::outputFolder() + QStringLiteral("/imexport-delimited-%1.png").arg(QLatin1String(name)));
    }
    QStringList memo(TFormImport& w)
    {
        QStringList m;
        for (int i = 0; i < w.Memo1->count(); ++i) m << w.Memo1->item(i)->text();
        return m;
    }
    // A CSV as another program writes it: a names line, yen amounts with
    // thousands separators, debit and credit columns, voucher numbers.
    QString csv(const QByteArray& extra = {})
    {
        const QString f = folder.file(QStringLiteral("bank.csv"));
        writeFile(f, QByteArray("\xEF\xBB\xBF"
                                "日付,伝票,借方,借方金額,貸方,貸方金額,摘要\n"
                                "2024/04/05,A1,食費,\"\\1,200\",現金,\"\\1,200\",昼\n"
                                "2024/04/06,A2,食費,\"\\2,000\",現金,\"\\1,500\",夕\n"
                                "2024/04/06,A2,,,普通預金,\\500,夕\n") +
                         extra);
        return f;
    }
    // Sets the options that csv() needs: the first line holds names, and amounts carry a thousands
    // separator and a currency mark. Without them the names line would count as data and "\1,200"
    // would not read as 1200. The captions follow the column order of the file.
    void mapAll(TFormImport& w)
    {
        TFrameFieldMatch& fr = w.FrameFieldMatch();
        fr.RGrpFieldName->button(1)->click();
        fr.CmbBoxThousand->setCurrentIndex(1);
        fr.CmbBoxCurrencyString->setCurrentIndex(1);
        const char* names[] = {"日付", "伝票番号", "入金先(借方)", "借方金額", "出金元(貸方)", "貸方金額", "備考"};
        for (int i = 0; i < 7; ++i) fr.SetFieldValue(i, QString::fromUtf8(names[i]));
    }
    // A member, so every test starts with zeiShown at 0, and it outlives the window that holds a
    // pointer to it.
    ScriptedWithZei zdialogs;
};

TEST_F(DelimitedWindow, AMappedFileIsReadConvertedAndSavedWithItsBadRowsLeftOut)
{
    // Lines are counted against this starting figure, so entries already in the book do not
    // matter.
    const int before = count("SELECT COUNT(*) FROM SIWAKE");
    const QString f = csv("2024/04/07,A3,食費,100,現金\n"            // a column missing
                          "2024/13/07,A4,食費,100,現金,100,x\n"      // no such date
                          "2024/04/08,A5,食費,1.0.0,現金,100,x\n");  // unreadable amount
    TFormImport w(dm, nullptr, &zdialogs);
    w.SetImportFileName(f);
    ASSERT_TRUE(w.ReadAndShow());
    EXPECT_EQ(w.Stage(), TFormImport::TStage::Mapping);
    // One mapping row for each of the seven columns in the file.
    EXPECT_EQ(w.FrameFieldMatch().Match().Rows().size(), 7);
    mapAll(w);
    shot(w, "mapping");
    w.FrameFieldMatchClrBtnOKClick();
    ASSERT_EQ(w.Stage(), TFormImport::TStage::Rows) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(w.BtnSave->text(), "次へ");
    // Three good and three failed rows; the names line is not counted, although the error messages
    // number the lines with it.
    EXPECT_EQ(w.LbRecCount->text(), "6行");
    const QStringList m = memo(w);
    EXPECT_EQ(m, (QStringList{"5行目　エラー！！ 項目数が違います。",
                              "6行目　エラー！！ 不正なデータ：2024/13/07,A4,食費,100,現金,100,x",
                              "7行目　エラー！！ 不正なデータ：2024/04/08,A5,食費,1.0.0,現金,100,x"}));
    EXPECT_EQ(w.Grid->model()->columnCount(), 3 + 6);  // number, mark, date and the mapped columns
    EXPECT_EQ(w.Grid->model()->rowCount(), 6);
    EXPECT_EQ(w.Grid->model()->index(4, 2).data().toString(), "");  // the date that is no date
    EXPECT_EQ(w.Grid->model()->index(4, 1).data().toString(), "×");
    EXPECT_EQ(w.Grid->model()->index(0, 2).data().toString(), "2024/04/05");
    shot(w, "rows");
    // Queued first because the question is asked inside BtnSaveClick, before the call returns.
    prompt.answers.push_back(zk::MsgButton::OK);  // skip the three failed rows
    w.BtnSaveClick();
    ASSERT_EQ(w.Stage(), TFormImport::TStage::Lines) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(zdialogs.zeiShown, 0) << "a voucher column needs no tax settings";
    EXPECT_EQ(w.LbRecCount->text(), "3行");
    EXPECT_EQ(w.BtnCancel->text(), "戻る");
    shot(w, "lines");
    // Back to the rows and forward again gives the same lines.
    w.BtnCancelClick();
    EXPECT_EQ(w.Stage(), TFormImport::TStage::Rows);
    // Still three messages: showing the rows again must not add them a second time.
    EXPECT_EQ(memo(w).size(), 3);
    // Going forward again asks about the failed rows again, so it takes a second answer.
    prompt.answers.push_back(zk::MsgButton::OK);
    w.BtnSaveClick();
    ASSERT_EQ(w.Stage(), TFormImport::TStage::Lines);
    // Drops the earlier questions so that value(0) below is the message of the save.
    prompt.asked.clear();
    w.BtnSaveClick();
    EXPECT_EQ(prompt.asked.value(0), "3 行のデータをインポートしました。");
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE") - before, 3);
    // Both lines of voucher A2 are saved with the same STYLE, including the one whose debit side
    // is blank in the file.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE WHERE RECKIND = 201 AND RECDATE = '2024-04-06' AND STYLE = 7"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE WHERE RECKIND = 201 AND KINGAKU = 1200"), 1);
    // The failed rows are dated after 6 April or have no valid date, so any later line would be
    // one that should have been left out.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE WHERE RECKIND = 201 AND RECDATE > '2024-04-06'"), 0);
}

TEST_F(DelimitedWindow, StepsBackAndAChangedConversionListReadsTheRowsAgain)
{
    TFormImport w(dm, nullptr, &zdialogs);
    w.SetImportFileName(csv());
    ASSERT_TRUE(w.ReadAndShow());
    // A failed check keeps the mapping.
    w.FrameFieldMatchClrBtnOKClick();
    EXPECT_EQ(w.Stage(), TFormImport::TStage::Mapping);
    EXPECT_EQ(prompt.asked.value(0), "日付フィールドが指定されていません。");
    mapAll(w);
    w.FrameFieldMatchClrBtnOKClick();
    ASSERT_EQ(w.Stage(), TFormImport::TStage::Rows);
    w.BtnSaveClick();
    ASSERT_EQ(w.Stage(), TFormImport::TStage::Lines);

    TMatchList shown;
    // Stands in for the list's dialog. It edits the list in place and returns true to report a
    // change; `shown` keeps the list as it was handed over, before the edit.
    w.FrameFieldMatch().MatchListEditor = [&](TMatchList& list, bool simple, bool useZei) {
        EXPECT_FALSE(simple);
        EXPECT_FALSE(useZei);
        shown = list;
        for (TMatchRow& r : list)
            if (r.FromName == "普通預金") r.ToName = "ゆうちょ";
        return true;
    };
    prompt.asked.clear();
    w.BtnExcangeListClick();
    // The journal lines were made with the old names, so a change made at the lines stage is
    // announced and takes the window back to the rows.
    EXPECT_EQ(prompt.asked.value(0), "設定が変更されましたので戻します。");
    EXPECT_EQ(w.Stage(), TFormImport::TStage::Rows);
    EXPECT_GE(shown.size(), 4u);
    THimokuConvert& h = w.Core().HimokuConvertList();
    // The edit has to reach the list in the core, which the next conversion uses, and not just the
    // copy that was shown.
    EXPECT_EQ(h.GetToName(h.GetIndex(QStringLiteral("普通預金"))), "ゆうちょ");
    EXPECT_EQ(w.LbRecCount->text(), "3行");
    // An unchanged list stays where it is.
    w.FrameFieldMatch().MatchListEditor = [](TMatchList&, bool, bool) { return false; };
    w.BtnExcangeListClick();
    EXPECT_EQ(w.Stage(), TFormImport::TStage::Rows);
    w.BtnCancelClick();
    EXPECT_EQ(w.Stage(), TFormImport::TStage::Mapping);
    // This window is never shown, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the frame would appear along with its window.
    EXPECT_TRUE(w.FrameFieldMatch().isVisibleTo(&w));
}

TEST_F(DelimitedWindow, WithoutTaxAndVoucherColumnsTheTaxSettingsComeFirst)
{
    const QString f = folder.file(QStringLiteral("simple.csv"));
    // The byte order mark is a literal of its own because a hex escape takes in all the hex digits
    // that follow: "\xBF2024" would be read as one number. The file has no names line, so that
    // option is left alone.
    writeFile(f, QByteArray("\xEF\xBB\xBF" "2024/04/05,食費,300,a\n2024/04/06,賃金,2000,b\n"));
    TFormImport w(dm, nullptr, &zdialogs);
    w.SetImportFileName(f);
    ASSERT_TRUE(w.ReadAndShow());
    TFrameFieldMatch& fr = w.FrameFieldMatch();
    fr.SetFieldValue(0, "日付");
    fr.SetFieldValue(1, "費目");
    fr.SetFieldValue(2, "金額");
    w.FrameFieldMatchClrBtnOKClick();
    ASSERT_EQ(w.Stage(), TFormImport::TStage::Rows);
    // The file names only one account per row; this supplies the other side and must be set before
    // the conversion to journal lines.
    w.Core().SetAiteName("現金");
    w.BtnSaveClick();
    // Asked once, on the way from the rows to the lines; a file with a voucher column skips it.
    EXPECT_EQ(zdialogs.zeiShown, 1);
    ASSERT_EQ(w.Stage(), TFormImport::TStage::Lines);
    EXPECT_EQ(w.LbRecCount->text(), "2行");
}

TEST_F(DelimitedWindow, ACancelledNameDialogKeepsTheMappingAndSavesNothing)
{
    const int before = count("SELECT COUNT(*) FROM SIWAKE");
    const QString f = folder.file(QStringLiteral("unknown.csv"));
    writeFile(f, QByteArray("\xEF\xBB\xBF" "2024/04/05,見知らぬ費目,300,a\n"));
    TFormImport w(dm, nullptr, &zdialogs);
    w.SetImportFileName(f);
    ASSERT_TRUE(w.ReadAndShow());
    TFrameFieldMatch& fr = w.FrameFieldMatch();
    fr.SetFieldValue(0, "日付");
    fr.SetFieldValue(1, "費目");
    fr.SetFieldValue(2, "金額");
    prompt.asked.clear();
    w.FrameFieldMatchClrBtnOKClick();
    // The unknown name is asked about while the rows are being read, so the refusal leaves the
    // window at the mapping, without a further message.
    EXPECT_EQ(zdialogs.askedHimoku, QStringList{"見知らぬ費目"});
    EXPECT_EQ(w.Stage(), TFormImport::TStage::Mapping);
    EXPECT_EQ(prompt.asked, QStringList());
    EXPECT_EQ(fr.Match().Rows().value(1).Value, "費目");
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE"), before);
}

TEST_F(DelimitedWindow, TheConvertedLinesAreTitledAsSuchAndTheStepBackShowsThePlainText)
{
    TFormImport w(dm, nullptr, &zdialogs);
    w.SetImportFileName(csv("2024/04/07,A3,食費,100,現金\n"));  // a column missing
    ASSERT_TRUE(w.ReadAndShow());
    mapAll(w);
    // The window is shown and real mouse clicks are sent, so the connections from the buttons to
    // their handlers are tested as well.
    w.show();
    QTest::mouseClick(w.FrameFieldMatch().BtnOK, Qt::LeftButton);
    ASSERT_EQ(w.Stage(), TFormImport::TStage::Rows);
    // The first showing of the rows names the failure in red.
    EXPECT_EQ(w.LbInfo->palette().color(QPalette::WindowText), QColor(Qt::red));
    prompt.answers.push_back(zk::MsgButton::OK);
    QTest::mouseClick(w.BtnSave, Qt::LeftButton);
    ASSERT_EQ(w.Stage(), TFormImport::TStage::Lines);
    EXPECT_EQ(w.BvLbTitle->text(), "変換されたデータ");
    QTest::mouseClick(w.BtnCancel, Qt::LeftButton);
    ASSERT_EQ(w.Stage(), TFormImport::TStage::Rows);
    // After the step back the label no longer speaks of the failure, but the memo still lists the
    // failed row.
    EXPECT_EQ(w.LbInfo->text(), "このデータでよろしかった次へ");
    EXPECT_EQ(w.LbInfo->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(memo(w), QStringList{"5行目　エラー！！ 項目数が違います。"});
}

TEST_F(DelimitedWindow, TheSaveShowsItsProgressAndACancelWritesNothing)
{
    const int before = count("SELECT COUNT(*) FROM SIWAKE");
    QByteArray rows;
    // Days run from 1 to 28 and start over (i = 27 gives 28, i = 28 gives 1), so every date exists
    // in May. Each row has its own voucher number, and 400 rows make the save long enough to be
    // interrupted.
    for (int i = 0; i < 400; ++i) rows += "2024/05/" + QByteArray::number(1 + i % 28) + ",B" + QByteArray::number(i) + ",食費,100,現金,100,x\n";
    TFormImport w(dm, nullptr, &zdialogs);
    w.SetImportFileName(csv(rows));
    ASSERT_TRUE(w.ReadAndShow());
    mapAll(w);
    w.show();
    QTest::mouseClick(w.FrameFieldMatch().BtnOK, Qt::LeftButton);
    QTest::mouseClick(w.BtnSave, Qt::LeftButton);
    ASSERT_EQ(w.Stage(), TFormImport::TStage::Lines) << prompt.asked.join(u'\n').toStdString();
    // The user clicks the progress window's button once the save has begun.
    TFormProgress& progress = w.FormProgress();
    QString label;
    int clickedAt = -1;
    QTimer watch;
    // The save runs inside the mouse click below, so this zero timer fires only when the save lets
    // events through. It waits until the window is visible, has moved off 0 and carries the label
    // of the save, then clicks once; clickedAt keeps it from clicking again.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (clickedAt >= 0 || !progress.isVisible() || progress.PosNo() == 0) return;
        label = progress.findChild<QLabel*>()->text();
        if (label != "データ保存中") return;
        clickedAt = progress.PosNo();
        QTest::mouseClick(progress.BtnCancel, Qt::LeftButton);
    });
    watch.start(0);
    prompt.asked.clear();
    QTest::mouseClick(w.BtnSave, Qt::LeftButton);
    watch.stop();
    EXPECT_EQ(label, "データ保存中");
    EXPECT_GT(clickedAt, 0);
    // A position below the maximum proves that lines were still to be written when the cancel
    // came.
    EXPECT_LT(clickedAt, progress.MaxNo()) << "the click came after the save";
    EXPECT_EQ(prompt.asked, QStringList{"インポートがキャンセルされました。"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE"), before);
    EXPECT_FALSE(progress.isVisible());
    // The lines stay, to be saved after all.
    EXPECT_EQ(w.Stage(), TFormImport::TStage::Lines);
    prompt.asked.clear();
    QTest::mouseClick(w.BtnSave, Qt::LeftButton);
    // The three rows of csv() and the 400 added ones. The watch has stopped, so nothing cancels
    // this second save.
    EXPECT_EQ(prompt.asked.value(0), "403 行のデータをインポートしました。");
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE") - before, 403);
}

}  // namespace
