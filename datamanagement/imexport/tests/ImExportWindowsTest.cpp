// The windows: the category dialog's choices, pictures of the dialogs, and
// the path a user takes from export to import through the dialog.
#include "ImExportFixture.h"
#include "OwnFile.h"

#include "Cp932.h"
#include "FormImExport.h"
#include "FormImport.h"
#include "HimokuSelectRules.h"
#include "ImportForms.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

using namespace zk::imexport;

namespace {

// Tests the category choice rules without a window, saves pictures of the dialogs, and then
// carries two lines from export to import by pressing the dialog's own buttons. The rules get
// their names from the book's category table and a list of matched names, so both are prepared
// before Build. In the round trip the dialogs block in a modal loop, so clicks are queued on
// timers beforehand and file choices come from the ChooseFile callback. The picture helper shows a
// widget and processes pending events before grabbing it, so that layout and painting have run.
void shot(QWidget& w, const char* name)
{
    w.show();
    QApplication::processEvents();
    w.grab().save(zk::test::outputFolder() + QStringLiteral("/imexport-%1.png").arg(QLatin1String(name)));
}

class ImExportWindows : public ImExportFixture {};

TEST_F(ImExportWindows, CategoryDialogChoices)
{
    THimokuConvert conv;
    conv.AddList(QStringLiteral("諸口"), QStringLiteral("諸口"), 0, kkNon, ssKouza, 99);
    // Matches a name from the file to 食費, so that name reaches the rules from the list as well as
    // from the book; the duplicate check at the end needs this.
    conv.AddList(QStringLiteral("ファイルの食費"), QStringLiteral("食費"), 2, kkKasi, ssDeru, -1);
    TMasterMod mm(dm);
    mm.RefreshMaster();
    // One expectation: the refusal text Accept should return and, where that text is empty, the
    // answer it should fill in.
    struct Case {
        const char* name;
        bool simple;
        THimokuChoice choice;
        const char* refused;
        THimokuAnswer answer;
    };
    using M = THimokuMethod;
    // For a new name the value after it picks the kind: 0 gives income (kkKari, class 1), 1 gives
    // expense (kkKasi, class 2), and 2 and 3 give accounts that take their class from the last
    // value, such as 55. A name of one blank counts as missing, and a listed name is refused
    // although a kind was given.
    const Case cases[] = {
        {"no method", false, {M::None}, "処理方法を指定してください。", {}},
        {"existing expense", false, {M::Existing, "食費"}, "", {"食費", ssDeru, kkKasi, 2}},
        {"existing income", false, {M::Existing, "賃金"}, "", {"賃金", ssIri, kkKari, 1}},
        {"existing account needs a purpose in single mode", true, {M::Existing, "諸口"}, "口座の目的を指定してください。",
         {}},
        {"existing account with purpose", true, {M::Existing, "諸口", 1}, "", {"諸口", ssKouza, kkKasi, 0}},
        {"new without a name", false, {M::New, "", -1, " ", 1}, "新規名称を入力してください。", {}},
        {"new without a kind", false, {M::New, "", -1, "旅費"}, "費目・口座の目的を指定してください。", {}},
        {"new with a listed name", false, {M::New, "", -1, "食費", 1},
         "この名称は既に使用されています。名称を変更してください。", {}},
        {"new income", false, {M::New, "", -1, "旅費", 0}, "", {"旅費", ssIri, kkKari, 1}},
        {"new expense", false, {M::New, "", -1, "旅費", 1}, "", {"旅費", ssDeru, kkKasi, 2}},
        {"new account takes its class", false, {M::New, "", -1, "財布", 2, 55}, "", {"財布", ssKouza, kkNon, 55}},
        {"new account out of it in single mode", true, {M::New, "", -1, "財布", 3, 56}, "", {"財布", ssKouza, kkKasi, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the mode is a constructor argument and no earlier
        // choice may carry over.
        THimokuSelectRules rules(c.simple, false, {ssIri, ssDeru, ssKouza});
        rules.Build(&mm.HimokuTbl, conv);
        THimokuAnswer a;
        // Accept gives its verdict as text and the result through the second argument; after a
        // refusal the test does not look at that result.
        EXPECT_EQ(rules.Accept(c.choice, a), QString::fromUtf8(c.refused));
        if (!*c.refused) {
            EXPECT_EQ(a.ToName, c.answer.ToName);
            EXPECT_EQ(a.SyuSiIdo, c.answer.SyuSiIdo);
            EXPECT_EQ(a.KariKasi, c.answer.KariKasi);
            EXPECT_EQ(a.Bunrui, c.answer.Bunrui);
        }
    }
    // A name standing twice (the book's and a matched entry) is listed once,
    // and the entry chosen is the first bearing it.
    THimokuSelectRules rules(false, false, {ssIri, ssDeru, ssKouza});
    rules.Build(&mm.HimokuTbl, conv);
    EXPECT_EQ(rules.Names().count(QStringLiteral("食費")), 1);
    EXPECT_EQ(rules.Names().count(QStringLiteral("諸口")), 1);
}

TEST_F(ImExportWindows, PicturesOfTheWindows)
{
    TFormImExport d(dm);
    shot(d, "export-tab");
    d.Tabs->setCurrentIndex(1);
    shot(d, "import-tab");

    THimokuConvert conv;
    TMasterMod mm(dm);
    mm.RefreshMaster();
    // The two modes are pictured separately, since in single mode an existing account also needs a
    // purpose.
    for (bool simple : {false, true}) {
        THimokuQuestion q;
        q.FromName = QStringLiteral("ファイルの費目");
        q.SimpleHimokuMode = simple;
        TFormSelectHimoku f(conv, &mm.HimokuTbl, q);
        // For a name without a match the dialog is expected to open on the new-name choice with
        // the file's name filled in.
        EXPECT_TRUE(f.RbNew->isChecked());
        EXPECT_EQ(f.LbdEditNew->text(), q.FromName);
        shot(f, simple ? "category-single" : "category-double");
    }

    TFormProgress p;
    p.Start(QStringLiteral("データ読み込み中"), 200);
    // Position 99 of 200 must show as 50; cutting off 99 * 100 / 200 = 49.5 would give 49 and
    // fail.
    p.SetPosNo(99);
    EXPECT_EQ(p.Bar->value(), 50);
    shot(p, "progress");

    const QString f = folder.file(QStringLiteral("誤り.zxp"));
    // The first row is good, the second has text where a number belongs, and the third has an
    // expense category on the credit side. That makes three rows and two messages.
    writeFile(f, zk::Cp932::encode(OwnFile({OwnLine({{12, "\"よい行\""}}), OwnLine({{5, "x"}}), OwnLine({{4, "\"酒代\""}})})));
    TFormImport w(dm, nullptr, &dialogs);
    w.SetImportFileName(f);
    // Rows with errors do not make the read fail, so the window still has something to show.
    ASSERT_TRUE(w.ReadAndShow());
    EXPECT_EQ(w.LbRecCount->text(), QStringLiteral("3行"));
    EXPECT_EQ(w.Memo1->count(), 2);
    // Index 1 is the second message, which belongs to the third row, so the grid must land on
    // zero-based row 2. This works only if the unreadable row keeps its place in the grid.
    w.Memo1DblClick(1);
    EXPECT_EQ(w.Grid->currentIndex().row(), 2);
    shot(w, "import-errors");
}

// Export to ".zxp" through the dialog, open a fresh book, import the file
// through the dialog and save: the lines are in the book.
TEST_F(ImExportWindows, FromExportToImportThroughTheDialog)
{
    // Both lines carry the same note, by which they are counted in the second book at the end.
    line({{"DATANO", 1}, {"RECDATE", QDate(2024, 4, 1)}, {"BIKOU", "運ぶ行"}});
    line({{"DATANO", 2}, {"RECDATE", QDate(2024, 4, 2)}, {"BIKOU", "運ぶ行"}});
    const QString out = folder.file(QStringLiteral("運ぶ.csv"));
    {
        TFormImExport d(dm);
        d.ChooseFile = [&](const TFileChoice& c, bool save) {
            EXPECT_TRUE(save);
            EXPECT_EQ(c.fileName, QStringLiteral("zumiexport.zxp"));
            // The name handed back ends in .csv, yet the export has to land in 運ぶ.zxp, which is
            // asserted after the dialog closes.
            return std::optional<TChosenFile>(TChosenFile{out, 2});
        };
        // Queued before Execute, which does not return until the dialog is done; the click fires
        // once the dialog's event loop runs.
        QTimer::singleShot(0, d.BtnExport, &QPushButton::click);
        d.Execute();
        EXPECT_TRUE(d.Finished());
        EXPECT_EQ(prompt.asked.value(0), QStringLiteral("2 レコード　出力しました。"));
    }
    const QString zxp = folder.file(QStringLiteral("運ぶ.zxp"));
    ASSERT_TRUE(QFile::exists(zxp));
    // With a fresh book the two lines counted at the end can only come from the import. The
    // prompts are cleared so that index 0 is the import's own message.
    freshBook();
    prompt.asked.clear();
    // Kept outside the block because the import window, and its progress window with it, is gone
    // when the count is checked.
    int moves = 0;
    {
        TFormImExport d(dm);
        d.ImportDialogs = &dialogs;
        d.ChooseFile = [&](const TFileChoice& c, bool save) {
            EXPECT_FALSE(save);
            EXPECT_EQ(c.defaultExt, QStringLiteral(".zxp"));
            return std::optional<TChosenFile>(TChosenFile{zxp, 1});
        };
        d.OnImportWindow = [&](TFormImport& w) {
            // Saves once the window runs modally (the read runs events before).
            auto* timer = new QTimer(&w);
            QObject::connect(timer, &QTimer::timeout, &w, [&w, &moves, timer] {
                // A tick that arrives during the read finds another window, or none, in front and
                // leaves the timer running for a later try.
                if (QApplication::activeModalWidget() != &w) return;
                // Stopped before the click, because saving may run events again and a further tick
                // would press the button twice.
                timer->stop();
                // Taken before the save, so the count covers the reading alone.
                moves = w.FormProgress().Moves();
                w.BtnSave->click();
            });
            timer->start(20);
        };
        // The click on the import button runs the import window inside this call, nested in the
        // dialog's own loop.
        QTimer::singleShot(0, &d, [&d] {
            d.Tabs->setCurrentIndex(1);
            d.BtnImport->click();
        });
        d.Execute();
        EXPECT_TRUE(d.Finished());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE BIKOU = '運ぶ行'")), 2);
    EXPECT_EQ(prompt.asked.value(0), QStringLiteral("2 行のデータをインポートしました。"));
    EXPECT_GT(moves, 0) << "the progress window moved while reading";
}

}  // namespace
