// The three windows of a first-version import without a display, with a
// picture of each under test-output/, and the main window's way from the
// Ver1 button to a registered new book.
#include "Ver1Fixture.h"

#include "AppRegistry.h"
#include "BookList.h"
#include "ConverterMainForm.h"
#include "FolderUtils.h"
#include "FormConvertFromBDE.h"
#include "FormHenkan.h"
#include "FormHenkanKouza.h"
#include "FormOldDataInport.h"
#include "MyRegistryIniFile.h"
#include "NewBook.h"
#include "OldDataUpgrade.h"
#include "OldBackUpRestore.h"
#include "Ver1Import.h"

#include "Connection.h"
#include "Query.h"
#include "Transaction.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace zk::ver1;

namespace {

// Renders the widget into an image, so no screen is needed. A failed save is reported with its
// path but does not end the test.
void Ver1Picture(QWidget& w, const QString& name)
{
    const QString path = zk::test::outputFolder() + QStringLiteral("/converter_ver1_") + name + QStringLiteral(".png");
    EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
}

class ver1_forms : public Ver1Fixture {};

// Drives one window through its refusals and then to acceptance. A refusal must leave it open for
// another try, and the folder is handed over in FOldDir once the window is accepted.
TEST_F(ver1_forms, TheSourceWindowOffersOnlyAFolderOfOneOwnAndChecksIt)
{
    WriteFirstVersionFolder(Source(), Ver1StandardPlan());
    TFormOldDataInport form;
    form.show();
    // No installed first version here: both program choices off and empty.
    EXPECT_FALSE(form.RbZumika->isEnabled());
    EXPECT_FALSE(form.RbWisp->isEnabled());
    EXPECT_TRUE(form.LbZumika->text().isEmpty());
    EXPECT_TRUE(form.LbWisp->text().isEmpty());
    EXPECT_TRUE(form.RbOther->isChecked());
    // Next stays off while the folder box is empty; the loop below shows that any text turns it
    // on, even a path that does not exist, since the check comes with the click.
    EXPECT_FALSE(form.BtnNext->isEnabled());
    Ver1Picture(form, "source");

    struct Case {
        QString folder, message;
    };
    TFirstVersionPlan lacking;
    lacking.Omit = {"店名.db"};
    const QString partial = m_root.file("partial");
    WriteFirstVersionFolder(partial, lacking);
    for (const Case& c : {Case{m_root.file("nowhere"), "指定されたフォルダは存在しません。"},
                          Case{partial, "店名.db がありません。"}}) {
        // The prompt list grows across calls, so it is cleared to compare this case's message
        // alone.
        m_prompt.asked.clear();
        form.EdFolder->setText(c.folder);
        EXPECT_TRUE(form.BtnNext->isEnabled());
        form.BtnNext->click();
        EXPECT_EQ(m_prompt.asked, QStringList{c.message});
        EXPECT_TRUE(form.isVisible());
    }
    // Stands in for the folder dialog, which would otherwise block the test.
    form.OnBrowseFolder = [&](const QString& caption, const QString&) -> std::optional<QString> {
        EXPECT_EQ(caption, "データフォルダを指定してください。");
        return Source();
    };
    m_prompt.asked.clear();
    form.BtnBrowse->click();
    EXPECT_EQ(form.EdFolder->text(), Source());
    form.BtnNext->click();
    EXPECT_TRUE(m_prompt.asked.isEmpty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.FOldDir, Source());
}

// Follows the rows from the source tables through the user's edits to the caller's list, which is
// checked after OK.
TEST_F(ver1_forms, TheAccountChoiceListsEveryCategoryAndKeepsAnAccountInEachRow)
{
    WriteFirstVersionFolder(Source(), Ver1StandardPlan());
    TKouzaHenkanList list;
    TFormHenkanKouza form;
    // The source folder and the list to fill are set before the window is shown; the list must
    // outlive the window's use of it.
    form.FTragerDir = Source();
    form.FKouzaHenkanList = &list;
    form.resize(680, 420);
    form.show();
    QApplication::processEvents();
    // The entries' own category is listed, with the red note.
    EXPECT_TRUE(form.FHideHimokuExist);
    EXPECT_TRUE(form.LbNote->isVisible());
    EXPECT_TRUE(form.FSizeOver);
    // Three categories of the expense table plus 雑費, known only from an entry and placed last. The
    // budget-only 予算だけ gets no row.
    ASSERT_EQ(form.FDeruList->rowCount(), 4);
    EXPECT_EQ(form.FDeruList->item(3, 0)->text(), "雑費");
    ASSERT_EQ(form.FIriList->rowCount(), 2);
    // The long-name notice, once.
    QApplication::processEvents();
    EXPECT_EQ(m_prompt.asked.count(QStringLiteral("名称が長すぎる費目か存在します。\r\r自動的に長さが調整されますので、後で名称を確認してください。\r"
                                                  "現在の名称は費目設定のメモ欄に転記されます。")),
              1);
    // Showing the window a second time must not repeat the notice: the prompt list still holds one
    // message.
    form.hide();
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(m_prompt.asked.size(), 1);

    form.FIriList->SetValueByUser(0, "銀行");
    form.FDeruList->SetValueByUser(1, "カード");
    form.FDeruList->SetValueByUser(2, "");  // refused
    // 18 characters go in and the first 16 are kept, as the check below shows.
    form.FDeruList->SetValueByUser(3, "とても長い口座の名前はここで切れます");
    EXPECT_EQ(form.FDeruList->Value(2), "現金");
    EXPECT_EQ(form.FDeruList->Value(3), "とても長い口座の名前はここで切れ");
    // Six rows yield four names, since 現金 is listed once though several rows hold it. The order
    // follows character codes, not the rows.
    EXPECT_EQ(form.KouzaNames(), (QStringList{"とても長い口座の名前はここで切れ", "カード", "現金", "銀行"}));
    Ver1Picture(form, "accounts");

    form.BtnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Income comes first: two income rows, then four expense rows. Expense row r is therefore
    // list[2 + r], so list[3] is row 1 with カード and list[4] is row 2, where the empty text was
    // refused.
    ASSERT_EQ(list.size(), 6);
    EXPECT_EQ(list[0].SyuSiIdo, ssIri);
    EXPECT_EQ(list[0].HimokuName, "給料");
    EXPECT_EQ(list[0].KouzaName, "銀行");
    EXPECT_EQ(list[2].SyuSiIdo, ssDeru);
    EXPECT_EQ(list[3].KouzaName, "カード");
    EXPECT_EQ(list[4].KouzaName, "現金");
}

// Checks first where the book will be placed, then a whole conversion with the window's own
// progress display.
TEST_F(ver1_forms, TheConversionWindowPlacesTheBookAndRunsWithItsProgressPanel)
{
    WriteFirstVersionFolder(Source(), Ver1StandardPlan());
    TFormHenkan form(*m_dm);
    form.FOldDir = Source();
    form.SetNewName("家計簿1");
    form.resize(480, 260);
    form.show();
    const QString documents = GetSpecialFolderPath(TSpecialFolder::Documents);
    EXPECT_EQ(form.FNewDir, QDir(documents).filePath("ZumiVantorDir/家計簿1"));
    EXPECT_EQ(form.LbOldDir->text(), QDir::toNativeSeparators(Source()));

    // "変更": the book goes under the chosen place, which is remembered.
    const QString place = m_root.file("place");
    form.OnBrowseFolder = [&](const QString& caption, const QString&) -> std::optional<QString> {
        EXPECT_EQ(caption, "作成するデータの保存フォルダを指定してください。");
        return place;
    };
    form.BtnChange->click();
    EXPECT_EQ(form.FNewDir, QDir(place).filePath("ZumiVantorDir/家計簿1"));
    // The folder is made as soon as the place is chosen, before the conversion starts.
    EXPECT_TRUE(QFileInfo(form.FNewDir).isDir());
    EXPECT_EQ(m_dm->GetDataPlace(), place);
    // Choosing the default place stores an empty text instead of the path. The fallback "x" tells
    // a stored empty value from an absent one.
    form.OnBrowseFolder = [&](const QString&, const QString&) -> std::optional<QString> { return documents; };
    form.BtnChange->click();
    EXPECT_EQ(m_dm->Registry().ReadString("CurrentFolders", "DataPlace", "x"), "");
    // Back to the test's own place, so the converted book is not written under the documents
    // folder.
    form.OnBrowseFolder = [&](const QString&, const QString&) -> std::optional<QString> { return place; };
    form.BtnChange->click();

    form.Henkan().RestoreTemplate = [](const QString& folder) {
        return zk::conv::RestoreTemplateBook(folder, QStringLiteral(ZK_OLD_TEMPLATE_DIR));
    };
    form.RunKouza = [](const QString& dir, TKouzaHenkanList& list) {
        list = KouzaHenkanListOf(MakeHimokuList(dir));
        return true;
    };
    bool pictured = false;
    QStringList labels;
    // The window's own handler is kept and called first, so its label already shows the new text
    // when the picture is taken.
    const auto label = form.Henkan().OnLabel;
    form.Henkan().OnLabel = [&](const QString& text) {
        label(text);
        labels.append(text);
        // Taken in the middle of the run, and once only, because the panel is hidden again when
        // the conversion ends.
        if (!pictured && text.contains("品名.db")) {
            pictured = true;
            EXPECT_TRUE(form.PnlProgress->isVisible());
            Ver1Picture(form, "converting");
        }
    };
    form.BtnStart->click();
    EXPECT_TRUE(pictured);
    // Seven labels for eleven source tables: the entry and budget tables announce none. The
    // persons step says 人名.db although the folder's table is 購入者.db.
    EXPECT_EQ(labels, (QStringList{" 消費税率.db  を変換中です。", " 支出分類名.db  を変換中です。", " 収入分類名.db  を変換中です。",
                                   " 品名.db  を変換中です。", " 人名.db  を変換中です。", " 店名.db  を変換中です。",
                                   " 献立.db  を変換中です。"}));
    EXPECT_EQ(form.result(), Ver1ResultOK);
    EXPECT_FALSE(form.PnlProgress->isVisible());
    EXPECT_EQ(m_dm->Registry().ReadString("DataFolders", "家計簿1", ""), QDir::cleanPath(form.FNewDir));
}

// A plain file is chosen as the place, so no folder can be created beneath it. The window then
// ends itself with the No result, without Start being pressed.
TEST_F(ver1_forms, AFolderThatCannotBeMadeClosesTheConversionWindowWithNo)
{
    const QString blocker = m_root.file("blocker");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TFormHenkan form(*m_dm);
    form.SetNewName("家計簿1");
    form.show();
    form.OnBrowseFolder = [&](const QString&, const QString&) -> std::optional<QString> { return blocker; };
    form.BtnChange->click();
    EXPECT_EQ(m_prompt.asked, QStringList{"フォルダの作成に失敗しました。"});
    EXPECT_EQ(form.result(), Ver1ResultNo);
}

// With 1 and 3 taken, the proposal is 2, the lowest free number. The name is both input and output
// of the loop: a refused or abandoned query must leave the proposal in it.
TEST_F(ver1_forms, TheProposedNameSkipsRegisteredNamesAndTheNameLoopRefusesThemToo)
{
    m_dm->Registry().WriteString("DataFolders", "家計簿1", "/a");
    m_dm->Registry().WriteString("DataFolders", "家計簿3", "/b");
    EXPECT_EQ(MakeNewKakeiboName(*m_dm), "家計簿2");

    struct Case {
        QList<std::optional<QString>> answers;
        bool result;
        QString name;
        QStringList prompts;
    };
    const QString first = "データの名称を入力してください。", used = "この名称はすでに使われています。";
    // In the second case 家計簿3 and 家計簿1 are both registered, so the loop asks three times, twice
    // with the "used" text, and takes 旅行. An empty text and a cancelled query both end it at once
    // with false.
    for (const Case& c : {Case{{QString("家計簿2")}, true, "家計簿2", {first}},
                          Case{{QString("家計簿3"), QString("家計簿1"), QString("旅行")}, true, "旅行", {first, used, used}},
                          Case{{QString("")}, false, "家計簿2", {first}},
                          Case{{std::nullopt}, false, "家計簿2", {first}}}) {
        QList<std::optional<QString>> answers = c.answers;
        QStringList prompts, texts;
        TVer1ImportSeams seams;
        seams.InputQuery = [&](const QString& caption, const QString& prompt, const QString& text) {
            EXPECT_EQ(caption, "データベース登録");
            prompts.append(prompt);
            texts.append(text);
            // When the answers run out the query counts as cancelled, so a loop that asks too
            // often ends and fails the prompt comparison.
            return answers.isEmpty() ? std::optional<QString>() : answers.takeFirst();
        };
        QString name = MakeNewKakeiboName(*m_dm);
        EXPECT_EQ(InputDataName(*m_dm, name, seams), c.result);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(texts.first(), "家計簿2");
        if (texts.size() > 1) EXPECT_EQ(texts[1], "家計簿3");  // shown again with the text typed
    }
}

// Runs the whole chain with the dialogs replaced by hooks: source folder, name, conversion to the
// old-book format, then the new database. Each hook works the real window or class where there is
// one.
TEST_F(ver1_forms, TheVer1ButtonLeadsFromTheFolderToARegisteredNewBook)
{
    {
        // SetUp clears only the old book's settings. This separate store holds the new books'
        // settings, and a leftover entry could take the name or make the final list check pass
        // wrongly.
        TMyRegistryIniFile store{ZumikaRegistryKey};
        for (const QString& section : store.ReadSections()) store.EraseSection(section);
    }
    WriteFirstVersionFolder(Source(), Ver1StandardPlan());
    // The converted data go to a place of this test's own: the default place
    // outlives the test, and a second run would find the first run's data.
    m_dm->Registry().SetData(QStringLiteral("CurrentFolders"), QStringLiteral("DataPlace"), m_root.file("place"));
    InstallOldDataUpgrader(*m_dm);
    TZumiDataConverterMainForm form(*m_dm, AppSettings(), {QStringLiteral("ZumiDataConverter")});
    // The test neither depends on a running account book nor starts one.
    form.AccountBookRunning = [] { return false; };
    form.StartAccountBook = [] {};
    form.Ver1ImportSeams.RunOldDataInport = [&](TFormOldDataInport& source) {
        source.show();
        QTest::keyClicks(source.EdFolder, Source());
        source.BtnNext->click();
        return source.result();
    };
    // Accepts the proposed name, which is 家計簿1 because no names are registered.
    form.Ver1ImportSeams.InputQuery = [](const QString&, const QString&, const QString& text) {
        return std::optional<QString>(text);
    };
    // The template and account hooks must be in place before Start is clicked, since the
    // conversion runs within that click.
    form.Ver1ImportSeams.RunHenkan = [&](TFormHenkan& henkan) {
        henkan.show();
        henkan.Henkan().RestoreTemplate = [](const QString& folder) {
            return zk::conv::RestoreTemplateBook(folder, QStringLiteral(ZK_OLD_TEMPLATE_DIR));
        };
        henkan.RunKouza = [](const QString& dir, TKouzaHenkanList& list) {
            list = KouzaHenkanListOf(MakeHimokuList(dir));
            return true;
        };
        henkan.BtnStart->click();
        return henkan.result();
    };
    const QString newFile = m_root.file("books/家計簿1.fdb");
    // Replaces the new-book windows but creates the database through the real closure. The file
    // path is handed back only on success; a failure is reported as a cancel.
    form.RunNewDataFlow = [&](QString& Name, QString& DataBaseFile, const TFuncNewDB& CallBack) {
        TMyRegistryIniFile settings(ZumikaRegistryKey);
        TNewDataClosure closure(settings, CallBack, ndConvert, ovFireBied3, form.PassWord(), form.UserId());
        if (!closure.Execute(Name, newFile, TNewDBOption{})) return mrCancel;
        DataBaseFile = newFile;
        return mrOK;
    };
    // One OK for each expected prompt, in order: the notice on moving from Ver1, the totals, and
    // the question before the second conversion.
    m_prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK, zk::MsgButton::OK};
    form.BtnVer1->click();
    ASSERT_GE(m_prompt.asked.size(), 3) << m_prompt.asked.join('|').toStdString();
    EXPECT_TRUE(m_prompt.asked[0].startsWith("Ver1からの移行では"));
    EXPECT_TRUE(m_prompt.asked[1].startsWith("収入合計： "));
    EXPECT_EQ(m_prompt.asked[2], QStringLiteral("Ver2,3形式のデータをコンバートします。\r\nよろしいですか？\r\n\r\n変換元家計簿名： 家計簿1"));
    // The old book must be closed again once the new one is made.
    EXPECT_FALSE(m_dm->FDataBaseOpened);
    EXPECT_TRUE(AppBookList().Names().contains("家計簿1")) << AppBookList().Names().join(',').toStdString();
    // The result is read through a connection of its own, straight from the new file.
    zk::db::ConnectionParams p;
    p.database = newFile;
    zk::db::Connection c(p);
    c.open();
    zk::db::Transaction tx(c);
    tx.start();
    zk::db::Query q(c, &tx);
    q.setSql("SELECT COUNT(*), SUM(KINGAKU) FROM SIWAKE WHERE NOT DELETED");
    q.open();
    ASSERT_TRUE(q.next());
    // Five expense and two income entries of the standard plan; budget rows are not counted among
    // them.
    EXPECT_EQ(q.field(0).asInt(), 7);
    tx.commit();
}

}  // namespace
