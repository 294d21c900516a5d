// The category and account settings window on a new sample book, offscreen:
// what each page shows, new rows and their names and classifications, the
// page switch, other settings, the buttons by node kind, smartphone books,
// the close query, the editable list, the refresh after closing, and the
// pictures of every page and tab.
#include "FormHimokuSettei.h"

#include "BarHelpRoutines.h"
#include "ColorPageControl.h"
#include "ComMod.h"
#include "DataGrid.h"
#include "DBIniFile.h"
#include "EventListener.h"
#include "FrameHimokuTree.h"
#include "HimokuListMaker.h"
#include "HimokuSetteiServices.h"
#include "MySpeedButton.h"
#include "OpenBookFixture.h"
#include "ShapeButtons.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace zk::ds;

namespace {

// Gives each test a freshly opened book and one settings window at a time. The window's questions
// for a name and its dialogs are answered from the lists below, so no modal window blocks a test,
// and what was asked is recorded for the checks.
class SetteiBook : public OpenBookFixture {
protected:
    void SetUp() override
    {
        OpenBookFixture::SetUp();
        // The flag is global, so it is cleared before and after each test; otherwise a test could
        // see the refresh requested by the one before it.
        RefreshScreensFlag = false;
        InstallHimokuSetteiServices(dm, nullptr);
        comMod = std::make_unique<TComMod>(AppSettings());
    }
    void TearDown() override
    {
        // The window uses the look and the book, so it goes before both. The pointer is null when
        // the test opened no window or has already deleted it, and deleting null does nothing.
        delete form.data();
        comMod.reset();
        OpenBookFixture::TearDown();
        RefreshScreensFlag = false;
    }
    // An earlier window is not deleted here; a test that opens several deletes the old one first.
    TFormHimokuSettei& open(TSyuSiIdo kind)
    {
        form = new TFormHimokuSettei(dm, kind, nullptr);
        form->AskName = [this](const QString& caption, const QString& text, const QString& proposal) {
            asked << caption + u'|' + text;
            proposals << proposal;
            // With no answer prepared the proposal is accepted. Otherwise the next answer is used
            // up: an empty optional is a cancel, an empty string an empty name.
            if (names.isEmpty()) return std::optional<QString>(proposal);
            return names.takeFirst();
        };
        form->RunDialog = [this](QDialog& d) {
            dialogs << d.objectName();
            // Dialogs are only recorded by name and count as cancelled unless the test sets
            // onDialog.
            return onDialog ? onDialog(d) : int(QDialog::Rejected);
        };
        form->resize(980, 660);
        form->show();
        QCoreApplication::processEvents();
        return *form;
    }
    template <class T = QWidget>
    T* child(const char* name) const
    {
        T* w = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    THimokuTreeNode* node(int code) const
    {
        // The rules list hidden nodes too, so a code is found whether or not its row is shown.
        for (THimokuTreeNode* n : form->Tree().Rules().Nodes())
            if (n->Data.Code == code) return n;
        ADD_FAILURE() << "no node " << code;
        return nullptr;
    }
    // The focus moves through the rules, so the window's own check can refuse it, and a refusal
    // fails the test.
    void focus(int code) { ASSERT_TRUE(form->Tree().Rules().Focus(node(code))) << code; }
    // The page's row cursor. It follows the focus, so after adding a row its fields are those of
    // the new row.
    TClientDataSet& clt() { return form->Mod().HimokuClt; }
    QVariant dbValue(const QString& sqlText) { return value(sqlText); }
    void settle()
    {
        // Handling one event may post others, so several passes are made before the window is
        // looked at.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    void shoot(const QString& file)
    {
        // The widget is rendered by itself here, not copied from the screen, so this also works
        // offscreen.
        settle();
        EXPECT_TRUE(form->grab().save(zk::test::outputFolder() + u'/' + file)) << file.toStdString();
    }

    std::unique_ptr<TComMod> comMod;  // the look: the pages' colours
    // Becomes null by itself when the window is deleted.
    QPointer<TFormHimokuSettei> form;
    QStringList asked, proposals, dialogs;
    QList<std::optional<QString>> names;
    std::function<int(QDialog&)> onDialog;
};

TEST_F(SetteiBook, EachPageShowsHidesAndCaptionsItsControls)
{
    // One page of the window: the node to focus, the detail panel and page button that go with it,
    // its colour set and captions, and the controls that must and must not be there.
    struct Case {
        TSyuSiIdo kind;
        int focusCode;
        const char* detail;
        const char* pressed;
        int colorSet;
        QString newName, hidden, simebiGroup, simebiTab, accountLabel, syusiHimoku, aiteKouza;
        QStringList shown, notShown;
    };
    const Case cases[] = {
        {ssIri, 118, "PnlCategory", "BtnIri", 1, "新規費目", "非表示費目も表示", "収入のページの締め日",
         "収入ページの締め日設定", "主な入金先口座", "振込先の口座に支出費目も使う（給料天引き）", "入金先",
         {"BtnNewGroup", "CbShowYosanRitu", "CmbReceipt", "LbReceipt", "CbUseAiteKouza", "PnlAccountTax"},
         {"BtnTax", "CbShowKouzaOnly", "LbZeiAtukai", "CmbZeiAtukai", "CbYosanWarn", "CmbZandaka", "CmbKinken",
          "CbZeiAutoData", "CbUseTax", "CbUseZeiatukai"}},
        {ssDeru, 101, "PnlCategory", "BtnDeru", 2, "新規費目", "非表示費目も表示", "支出のページの締め日",
         "支出ページの締め日設定", "主な出金元口座", "出金元の口座に収入費目も使う", "出金元",
         {"BtnTax", "BtnNewGroup", "LbZeiAtukai", "CmbZeiAtukai", "CbShowYosanRitu", "CbYosanWarn", "CmbReceipt",
          "CbZeiAutoData", "CbUseAiteKouza", "CbUseTax", "CbUseZeiatukai"},
         {"CbShowKouzaOnly", "CmbZandaka", "CmbKinken", "LbZandaka"}},
        {ssKouza, 100, "PnlKouza", "BtnKouza", 3, "新規口座", "非表示口座も表示", "口座のページの締め日",
         "口座ページの締め日設定", "", "入出金の口座に収入、支出費目も使う", "",
         {"CbShowKouzaOnly", "CmbZandaka", "LbZandaka", "CmbKinken", "LbKinken", "PnlKouzaDetail"},
         {"BtnTax", "BtnNewGroup", "CbShowYosanRitu", "CmbReceipt", "LbReceipt", "CbZeiAutoData", "CbUseAiteKouza",
          "CbUseTax", "CbUseZeiatukai"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressed);
        // The window of the previous page goes first, so each case is a window opened directly on
        // its kind.
        delete form.data();
        open(c.kind);
        focus(c.focusCode);
        const THimokuPageStyle style = HimokuPageStyle(c.kind);
        EXPECT_EQ(style.NewName, c.newName);
        EXPECT_EQ(form->NewName(), c.newName);
        EXPECT_EQ(child<TFrameBtn>("BtnNew")->Caption(), c.newName);
        EXPECT_EQ(child<QCheckBox>("CbShowHidden")->text(), c.hidden);
        EXPECT_EQ(child<QGroupBox>("GbPageSimebi")->title(), c.simebiGroup);
        EXPECT_EQ(child<TColorPageControl>("PageControl")->tabText(1), c.simebiTab);
        EXPECT_EQ(child<QLabel>("LbAccount")->text(), c.accountLabel);
        EXPECT_EQ(child<QCheckBox>("CbSyusiHimoku")->text(), c.syusiHimoku);
        // The account page hides this box, so its text is not compared there.
        if (!c.aiteKouza.isEmpty()) EXPECT_EQ(child<QCheckBox>("CbUseAiteKouza")->text(), c.aiteKouza);
        EXPECT_EQ(child<QStackedWidget>("PnlDetail")->currentWidget()->objectName(), QLatin1String(c.detail));
        // Exactly one of the three page buttons may be down, the one of the page shown.
        for (const char* b : {"BtnIri", "BtnDeru", "BtnKouza"})
            EXPECT_EQ(child<TShapeBtn>(b)->Down(), QByteArray(b) == c.pressed) << b;
        EXPECT_EQ(child("PnlButtons")->palette().color(QPalette::Window),
                  ToQColor(GridColorSet(c.colorSet)[0]));
        // Keeps the comparison above from passing merely because the colour set has no colour.
        EXPECT_NE(GridColorSet(c.colorSet)[0], 0u);
        // The hidden state is asked, not the visible one: a control on a tab that is not in front
        // is not visible, yet the page has not hidden it.
        for (const QString& name : c.shown) EXPECT_FALSE(child(name.toLatin1().constData())->isHidden()) << name.toStdString();
        for (const QString& name : c.notShown) EXPECT_TRUE(child(name.toLatin1().constData())->isHidden()) << name.toStdString();
        for (int tab = 0; tab < 3; ++tab) {
            form->SelectTab(tab);
            // The button name loses its first three letters and the tab counts from 1, so BtnIri
            // with tab 0 gives HimokuSettei-Iri-tab1.png.
            shoot(QStringLiteral("HimokuSettei-%1-tab%2.png").arg(QLatin1String(c.pressed).mid(3)).arg(tab + 1));
        }
        form->SelectTab(0);
    }
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
}

TEST_F(SetteiBook, NewRowsProposeFreeNamesAndTakeTheirGroupsClassification)
{
    // A name the book holds and a name only the tree holds are both skipped.
    sql(QStringLiteral("INSERT INTO HIMOKU (CODE, POS, NAME, NODETYPE, BUNRUI, OYACODE, VISIBLE, SYSTEM, DELETED, "
                       "TOKUBETU, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (400, 90, '新規費目1', 60, 1, 1, TRUE, "
                       "FALSE, FALSE, FALSE, 0, 'T', CURRENT_TIMESTAMP)"));
    // The window opens after the insert, so it loads 新規費目1. That row belongs to the income side,
    // so a name taken on another page counts as well.
    open(ssDeru);
    focus(101);
    ASSERT_TRUE(form->NewHimoku(false));
    ASSERT_TRUE(form->NewHimoku(false));
    // The first proposal skips number 1, held by the book. The second also skips number 2, which
    // so far exists only as the unsaved row just added.
    EXPECT_EQ(proposals, (QStringList{"新規費目2", "新規費目3"}));
    EXPECT_EQ(asked.first(), QStringLiteral("新規費目|新規費目の名称を入力してください。"));
    EXPECT_EQ(clt().FieldByName("NAME").AsString(), QStringLiteral("新規費目3"));
    // The focused 食費 is an expense category, so the new row gets its classification 2 and its
    // parent 2.
    EXPECT_EQ(clt().FieldByName("BUNRUI").AsInteger(), 2);
    EXPECT_EQ(clt().FieldByName("NODETYPE").AsInteger(), 60);
    EXPECT_EQ(clt().FieldByName("OYACODE").AsInteger(), 2);
    // Codes below 0 are temporary and keep unsaved rows apart from saved ones.
    EXPECT_LT(clt().FieldByName("CODE").AsInteger(), 0);

    // A group is proposed as "新規分類1"; a cancelled or empty answer adds nothing.
    const int rows = form->Mod().HimokuCommonClt.RecordCount();
    // The first answer cancels the group, the second gives the category an empty name. Both are
    // then used up, so the accounts below take their proposed names again.
    names = {std::nullopt, QString()};
    EXPECT_FALSE(form->NewHimoku(true));
    EXPECT_FALSE(form->NewHimoku(false));
    EXPECT_EQ(proposals.at(2), QStringLiteral("新規分類1"));
    EXPECT_EQ(form->Mod().HimokuCommonClt.RecordCount(), rows);

    // A new account takes "借入れ" under the liabilities and "現金" under the assets.
    ASSERT_TRUE(form->PageButtonClick(ssKouza));
    // The group to focus and the classification expected of an account added under it.
    struct Case {
        int group;
        int bunrui;
    };
    for (const Case& c : {Case{52, 63}, Case{51, 53}}) {
        focus(c.group);
        ASSERT_TRUE(form->NewHimoku(false)) << c.group;
        EXPECT_EQ(clt().FieldByName("BUNRUI").AsInteger(), c.bunrui) << c.group;
        EXPECT_EQ(clt().FieldByName("OYACODE").AsInteger(), c.group);
        EXPECT_EQ(proposals.last().left(4), QStringLiteral("新規口座"));
    }
    EXPECT_TRUE(form->Save());
    // The accounts were numbered in the order they were added, so number 1 is the one under the
    // liabilities and number 2 the one under the assets.
    EXPECT_EQ(value("SELECT BUNRUI FROM HIMOKU WHERE NAME = '新規口座1'").toInt(), 63);
    EXPECT_EQ(value("SELECT BUNRUI FROM HIMOKU WHERE NAME = '新規口座2'").toInt(), 53);
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
}

TEST_F(SetteiBook, AFailedSaveKeepsThePageAndItsRows)
{
    open(ssIri);
    focus(118);
    names = {QStringLiteral("  ")};  // blanks only: the save refuses the row
    ASSERT_TRUE(form->NewHimoku(false));
    // Counted after the new row was added, so a lower count later would mean that the refused save
    // had dropped it.
    const int changes = form->Mod().HimokuCommonClt.ChangeCount();
    // A page switch saves first, and a refused save stops the switch before the page or its
    // buttons change.
    EXPECT_FALSE(form->PageButtonClick(ssDeru));
    EXPECT_EQ(prompt.asked, QStringList{"費目・口座名を入力してください。"});
    EXPECT_EQ(form->SyuSiIdo(), ssIri);
    EXPECT_TRUE(child<TShapeBtn>("BtnIri")->Down());
    EXPECT_FALSE(child<TShapeBtn>("BtnDeru")->Down());
    // The new row is still there, with its node; nothing reached the book.
    EXPECT_GE(form->Mod().HimokuCommonClt.ChangeCount(), changes);
    // The row has no real code yet, so its node is found through HimokuIndex, the number that
    // links a row to its node before and after a save.
    const QVariant index = form->Mod().HimokuCltClone.Lookup("NAME", "  ", "HimokuIndex");
    ASSERT_TRUE(index.isValid());
    EXPECT_NE(form->Tree().Rules().NodeByIndex(index.toInt()), nullptr);
    EXPECT_EQ(value("SELECT COUNT(*) FROM HIMOKU WHERE NAME = '  '").toInt(), 0);
}

TEST_F(SetteiBook, OtherSettingsHaveTheirDefaultsAndGoWhereTheirKindKeepsThem)
{
    // The new book stored "UseBikou" and "UseShop" as False already; the
    // window keeps them. Settings not stored yet get their defaults.
    const THimokuOtherSettings iri = LoadHimokuOtherSettings(dm, ssIri);
    EXPECT_FALSE(iri.UseBikou);
    EXPECT_FALSE(iri.UseShop);
    EXPECT_EQ(iri.ReceiptAiteCODE, 100);
    EXPECT_FALSE(iri.ShowYosanRitu);
    EXPECT_FALSE(iri.UseSyusiHimoku);
    // The fallback "?" would come back for a setting that is not stored, so this shows that
    // loading also wrote the default into the book.
    EXPECT_EQ(dm.ReadBookString("Iri", "ReceiptAiteCODE", "?"), QStringLiteral("100"));
    const THimokuOtherSettings kouza = LoadHimokuOtherSettings(dm, ssKouza);
    // The defaults for these two settings are the first income and the first expense category of
    // the loaded lists.
    EXPECT_EQ(kouza.KinkenInComeCODE, IriHimokuList.front()->Code);
    EXPECT_EQ(kouza.ZandakaTyouseiCODE, DeruHimokuList.front()->Code);
    EXPECT_TRUE(kouza.ShowKouzaOnly);
    EXPECT_EQ(dm.ReadBookString("Kouza", "ShowKouzaOnly", "?"), QStringLiteral("True"));

    // A setting written for one kind, and the section where it must arrive.
    struct Case {
        TSyuSiIdo kind;
        const char* ident;
        QVariant value;
        const char* section;  // empty: the kind keeps no such setting
    };
    const Case cases[] = {
        {ssIri, "UseShop", true, "Iri"},         {ssKouza, "UseShop", true, "Kouza"},
        {ssIri, "UseTax", true, ""},             {ssDeru, "UseTax", true, "Deru"},
        {ssIri, "ShowYosanRitu", true, "Iri"},   {ssKouza, "ShowYosanRitu", true, ""},
        {ssKouza, "KinkenInComeCODE", 119, "Kouza"}, {ssDeru, "ZeiAutoData", true, "Deru"},
        {ssIri, "ReceiptAiteCODE", 124, "Iri"},
    };
    // Reads the table directly, past anything the program keeps in memory; a missing row gives an
    // empty text.
    auto stored = [&](const char* section, const char* ident) {
        return value("SELECT SETVALUE FROM SETTING WHERE SECTION = :S AND IDENT = :I", {{"S", section}, {"I", ident}})
            .toString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        QMap<QString, QString> before;
        // All three sections are read before the write, so the check can tell a changed value from
        // one that was already there.
        for (const char* section : {"Iri", "Deru", "Kouza"}) before[section] = stored(section, c.ident);
        WriteHimokuOtherSetting(dm, c.kind, QLatin1String(c.ident), c.value);
        // Switches are stored as the words True and False, other values as their plain text: 119
        // becomes "119".
        const QString expected = c.value.typeId() == QMetaType::Bool ? (c.value.toBool() ? "True" : "False")
                                                                      : c.value.toString();
        for (const char* section : {"Iri", "Deru", "Kouza"}) {
            // An empty section matches none of the three, so for a kind without the setting, such
            // as UseTax on the income page, all of them must stay as they were.
            if (QByteArray(section) == c.section)
                EXPECT_EQ(stored(section, c.ident), expected) << section;
            else
                EXPECT_EQ(stored(section, c.ident), before[section]) << section;
        }
    }

    // The window writes a changed box at once, into its own kind's section.
    open(ssKouza);
    form->SelectTab(2);
    QCheckBox* shop = child<QCheckBox>("CbUseShop");
    // The loop above has already written this setting, so the expected value is the opposite of
    // what the box shows now, not a fixed one.
    const bool before = shop->isChecked();
    const QString iriBefore = stored("Iri", "UseShop");
    shop->click();
    EXPECT_EQ(stored("Kouza", "UseShop"), before ? QStringLiteral("False") : QStringLiteral("True"));
    EXPECT_EQ(stored("Iri", "UseShop"), iriBefore);
}

TEST_F(SetteiBook, DeleteAndCancelFollowTheNodeKind)
{
    // A group directly under the expense page's top node; the test needs one that is not a system
    // row.
    sql(QStringLiteral("INSERT INTO HIMOKU (CODE, POS, NAME, NODETYPE, BUNRUI, OYACODE, VISIBLE, SYSTEM, DELETED, "
                       "TOKUBETU, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (300, 1, 'まとめ', 50, 2, 2, TRUE, FALSE, "
                       "FALSE, FALSE, 0, 'T', CURRENT_TIMESTAMP)"));
    open(ssDeru);
    struct Case {
        int code;
        bool enabled;
    };
    // The top node of the page can be neither deleted nor cancelled; the group and the category
    // under it can.
    for (const Case& c : {Case{2, false}, Case{300, true}, Case{101, true}}) {
        focus(c.code);
        // The buttons take their state from this call, so it follows each change of focus.
        form->UpdateActions();
        EXPECT_EQ(child("BtnDelete")->isEnabled(), c.enabled) << c.code;
        EXPECT_EQ(child("BtnCancel")->isEnabled(), c.enabled) << c.code;
    }
    // On the account page a new account needs a group of kind 30 or above.
    ASSERT_TRUE(form->PageButtonClick(ssKouza));
    // The first node is too high in the tree to take an account; the group 51 (the assets) can.
    focus(3);
    form->UpdateActions();
    EXPECT_FALSE(child("BtnNew")->isEnabled());
    focus(51);
    form->UpdateActions();
    EXPECT_TRUE(child("BtnNew")->isEnabled());
}

TEST_F(SetteiBook, TheCloseQuerySavesOrAsksBeforeDroppingRows)
{
    // A successful save closes without a question and writes the titles.
    open(ssDeru);
    focus(101);
    // The blanks around the title are there to be trimmed: the book must hold only お店.
    child<QLineEdit>("EdTitleShop")->setText(QStringLiteral("  お店  "));
    // Even closing with Rejected goes through the close query, so pending work is saved and not
    // thrown away.
    form->done(QDialog::Rejected);
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(value("SELECT SETVALUE FROM SETTING WHERE SECTION = 'State' AND IDENT = 'TitleShopName'").toString(),
              QStringLiteral("お店"));

    // A refused save: No keeps the window and its row, Yes closes without it.
    struct Case {
        zk::MsgButton answer;
        bool closed;
    };
    for (const Case& c : {Case{zk::MsgButton::No, false}, Case{zk::MsgButton::Yes, true}}) {
        // Each answer gets a new window, since the one kept open by No still holds its refused
        // row.
        delete form.data();
        open(ssDeru);
        focus(101);
        // A single blank is accepted as an answer when the row is added, but the save refuses it
        // as a name.
        names = {QStringLiteral(" ")};
        ASSERT_TRUE(form->NewHimoku(false));
        prompt.asked.clear();
        // Two messages come in this order: OK confirms the refusal, and the second answer decides
        // whether the window closes.
        prompt.answers = {zk::MsgButton::OK, c.answer};
        form->done(QDialog::Rejected);
        EXPECT_EQ(prompt.asked, (QStringList{"費目・口座名を入力してください。", "保存しないで画面を閉じますか？"}));
        EXPECT_EQ(form->isVisible(), !c.closed);
        EXPECT_EQ(value("SELECT COUNT(*) FROM HIMOKU WHERE NAME = ' '").toInt(), 0);
        // After No the row is still an unsaved change, so the user can correct the name and save
        // again.
        if (!c.closed) EXPECT_GT(form->Mod().HimokuCommonClt.ChangeCount(), 0);
    }

    // A failure on the way shows its message and the same question decides.
    struct Failure {
        zk::MsgButton answer;
        bool closed;
    };
    for (const Failure& f : {Failure{zk::MsgButton::No, false}, Failure{zk::MsgButton::Yes, true}}) {
        prompt.asked.clear();
        prompt.answers = {zk::MsgButton::OK, f.answer};
        // The query is called directly, with a save that throws. The exception's own text is not
        // among the messages; the user sees a general one.
        const bool closed = HimokuCloseQuery([] { throw zk::Exception(QStringLiteral("壊れた")); }, [] { return true; });
        EXPECT_EQ(closed, f.closed);
        EXPECT_EQ(prompt.asked, (QStringList{"データの保存に失敗しました。", "保存しないで画面を閉じますか？"}));
    }
}

TEST_F(SetteiBook, TheEditableListRefusesCodesThatMustStay)
{
    // 食費 is used by a journal line.
    sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, DELETED, IDENTKEY, "
                       "UPDATEUSER, UPDATETIME) VALUES (1, '2024-01-05', 101, 100, 300, FALSE, 1, 'T', CURRENT_TIMESTAMP)"));
    struct Case {
        const char* name;
        int code, newCode;
        QString message;  // empty: saved
    };
    const Case cases[] = {
        {"used", 101, 500, "使用中の費目・口座の内部コードは変更できません。\r\n食費 (CODE:101)"},
        {"below 100", 102, 99, "内部コードは100以上にしてください。\r\n酒代 (CODE:99)"},
        {"duplicate", 102, 103, "内部コードが重複しています。\r\n酒代 (CODE:103)"},
        {"free", 102, 500, ""},
    };
    open(ssDeru);
    // The editable list is a mode of the list view, so that view is switched on first.
    form->SetListView(true);
    // Cleared so that the count below covers only the notice shown when editing is switched on.
    prompt.asked.clear();
    form->SetListEditable(true);
    EXPECT_EQ(prompt.asked.size(), 1);
    // The order matters: three cases use 102, which stays free for the next one only because a
    // refused change is cancelled. The case that succeeds comes last, since 102 no longer exists
    // after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.asked.clear();
        TClientDataSet& list = form->Mod().HimokuCltList;
        ASSERT_TRUE(list.Locate("CODE", c.code));
        list.Edit();
        list.FieldByName("CODE").SetAsInteger(c.newCode);
        list.Post();
        const bool saved = form->Save();
        EXPECT_EQ(saved, c.message.isEmpty());
        EXPECT_EQ(prompt.asked, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        // The old code is looked for in the book: it is gone after a successful save and still
        // there after a refused one.
        EXPECT_EQ(value("SELECT COUNT(*) FROM HIMOKU WHERE CODE = :C", {{"C", c.code}}).toInt(), saved ? 0 : 1);
        if (!saved) {
            // The rows stay as the user left them.
            EXPECT_TRUE(form->Mod().HimokuCltList.Locate("CODE", c.newCode));
            // Puts the original code back, so the next case finds its row and the refused one is
            // not saved along with it.
            form->CancelAll();
        }
    }
    EXPECT_EQ(value("SELECT NAME FROM HIMOKU WHERE CODE = 500").toString(), QStringLiteral("酒代"));
    form->SetListView(false);
    // Back in the tree view, the node carries the new code, so the tree has followed the change
    // made in the list.
    EXPECT_NE(node(500), nullptr);
}

TEST_F(SetteiBook, ClosingAfterASaveTellsEveryCopyAndReloadsTheSettings)
{
    // The event is received on a second connection, as another running copy of the program would
    // receive it.
    zk::db::Connection other(this->other());
    other.open();
    zk::db::EventListener listener;
    listener.setNames({QStringLiteral("REFRESH_IMMEDIATE")});
    QSignalSpy spy(&listener, &zk::db::EventListener::eventReceived);
    // Listening starts before anything is changed, so the event cannot be posted before the
    // listener is ready.
    listener.start(other);

    open(ssDeru);
    focus(101);
    QLineEdit* name = child<QLineEdit>("EdName");
    name->setText(QStringLiteral("食料品"));
    // Setting the text from code does not emit textEdited, which Qt sends only for typing, so it
    // is emitted by hand.
    emit name->textEdited(name->text());
    // The name travels in two steps: this puts the edit's text into the row, and the idle work
    // then brings it from the row to the tree.
    ASSERT_TRUE(form->UpdateRecord());
    form->IdleWork();
    EXPECT_EQ(node(101)->Data.DataName, QStringLiteral("食料品"));
    form->done(QDialog::Rejected);
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    // The event arrives some time after the commit, so the test waits in steps of 200 ms, for 10
    // seconds at most.
    QElapsedTimer t;
    t.start();
    while (spy.isEmpty() && t.elapsed() < 10000) spy.wait(200);
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(spy.first().at(0).toString(), QStringLiteral("REFRESH_IMMEDIATE"));
    EXPECT_TRUE(RefreshScreensFlag);
    // The program's shared list of categories has been read again; without that it would still
    // hold 食費 under code 101.
    ASSERT_TRUE(AllHimokuDic.contains(101));
    EXPECT_EQ(AllHimokuDic.value(101)->DataName, QStringLiteral("食料品"));
    // Stopped while its connection is still open.
    listener.stop();
}

TEST_F(SetteiBook, PicturesOfTheListAndACreditCard)
{
    open(ssKouza);
    // Account 126 is a credit card, so its payment fields are on; account 100, focused further
    // down, is not, and its payment day field is off.
    focus(126);
    EXPECT_FALSE(child("CmbCycle")->isEnabled() == false) << "a card's payment fields are on";
    EXPECT_TRUE(child("CmbFurikomibi")->isEnabled());
    shoot(QStringLiteral("HimokuSettei-credit-card.png"));
    focus(100);
    EXPECT_FALSE(child("CmbFurikomibi")->isEnabled());
    form->SetListView(true);
    // The list takes the place of the detail panel and of the box for hidden rows; leaving it
    // brings the panel back.
    EXPECT_TRUE(child("PnlDetail")->isHidden());
    EXPECT_TRUE(child("CbShowHidden")->isHidden());
    shoot(QStringLiteral("HimokuSettei-list.png"));
    form->SetListView(false);
    EXPECT_FALSE(child("PnlDetail")->isHidden());
}

TEST_F(SetteiBook, HelpModeShowsTheTopicOfTheControlClicked)
{
    open(ssKouza);
    focus(100);
    {
        // The file is created empty, because the opener set below records the topic instead of
        // showing anything.
        QFile help(HelpFilePath());
        ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    }
    int topic = -1;
    SetHelpOpener([&](const QString&, int t) {
        topic = t;
        return true;
    });
    QTest::mouseClick(child("BtnHelp"), Qt::LeftButton);
    EXPECT_TRUE(InHelpCursorMode(form));
    QWidget* target = child("EdKName");
    // The click goes to the window, at the centre of the control in window coordinates, so help
    // mode has to find the control under the mouse by itself.
    QTest::mouseClick(form, Qt::LeftButton, {}, target->mapTo(form.data(), target->rect().center()));
    // The opener refers to a local variable of this test, so it is taken away before that variable
    // is gone.
    SetHelpOpener({});
    QFile::remove(HelpFilePath());
    EXPECT_EQ(topic, 10047);
    // Help mode lasts for one click: afterwards the cursor and the button are back to normal.
    EXPECT_FALSE(InHelpCursorMode(form));
    EXPECT_FALSE(child<TMySpeedButton>("BtnHelp")->Down());
}

// Opens a copy of a new book in the InterBase format, which the program treats as smartphone data,
// so it needs its own set-up instead of the fixture above.
class SmartphoneBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user name is global, so the old one is kept and put back after the test.
        savedUser = UpdateUserName;
        UpdateUserName = QStringLiteral("tester");
        zk::test::ResetAppSettings();
        file = folder.file(QStringLiteral("スマホ.fdb"));
        ASSERT_TRUE(zk::test::CopyNewBook(file, ovInterbase2020));
        AppBookList().Write(QStringLiteral("スマホ"), MakeConnectionString(false, {}, {}, {}, {}, file, true));
        ASSERT_TRUE(dm.OpenKakeibo(QString())) << prompt.asked.join(u'\n').toStdString();
        // Without this the test could run on an ordinary book, where the restrictions do not
        // apply.
        ASSERT_TRUE(dm.InterBase());
        prompt.asked.clear();
    }
    void TearDown() override
    {
        // This also runs when the set-up failed half way, so the log-out happens only if the book
        // was really opened.
        if (dm.DataBaseConnected()) dm.LogOut(false, true);
        UpdateUserName = savedUser;
    }
    zk::test::TempFolder folder;
    QString file, savedUser;
    zk::ScriptedPrompt prompt;
    // Members are destroyed in reverse order: the data module goes first and can still ask, then
    // the scope, then the prompt it refers to.
    zk::PromptScope promptScope{prompt};
    TDatMod dm;
};

TEST_F(SmartphoneBook, OnlyTheFirstTabAndNoneOfTheBookDialogs)
{
    TFormHimokuSettei form(dm, ssDeru);
    QStringList dialogs;
    form.RunDialog = [&](QDialog& d) {
        dialogs << d.objectName();
        return int(QDialog::Rejected);
    };
    form.show();
    QCoreApplication::processEvents();
    auto* pages = form.findChild<TColorPageControl*>(QStringLiteral("PageControl"));
    for (int tab : {1, 2}) {
        pages->setCurrentIndex(tab);
        // The switch is undone at once: whichever tab is asked for, the first one is in front
        // again.
        EXPECT_EQ(pages->currentIndex(), 0);
    }
    form.OpenCommonTax();
    form.OpenSimeTuki();
    form.OpenDispInput();
    // Five messages: one for each of the two refused tabs and one for each of the three commands.
    EXPECT_EQ(prompt.asked, QStringList(5, QStringLiteral("スマホのデータでは使えません。")));
    EXPECT_TRUE(dialogs.isEmpty());
    // The first tab works.
    EXPECT_GT(form.Mod().HimokuClt.RecordCount(), 1);
}

}  // namespace

namespace {

// Typing the name of another category over a category's name: the message,
// then the edit, the row and the tree keep the old name, and a save stores
// no second row of that name.
TEST_F(SetteiBook, ANameAlreadyUsedIsRefusedAndTheOldNameStays)
{
    open(ssDeru);
    focus(102);
    auto* edit = child<QLineEdit>("EdName");
    ASSERT_EQ(edit->text(), QStringLiteral("酒代"));
    // The click puts the focus into the field. Without it the later Tab would not leave this
    // field, and leaving it is what starts the check.
    QTest::mouseClick(edit, Qt::LeftButton);
    // Selects the old name, so the committed text replaces it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // Japanese comes in through the input method, as the user's IME commits it.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("食費"));
    QApplication::sendEvent(edit, &typed);
    ASSERT_EQ(edit->text(), QStringLiteral("食費"));
    prompt.asked.clear();
    // Leaving the field is the moment the name is checked; until then the edit may hold any text.
    QTest::keyClick(edit, Qt::Key_Tab);
    settle();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("\"食費\" この名称は既に使用されていますので登録できません。")});
    EXPECT_EQ(edit->text(), QStringLiteral("酒代"));
    // The cursor is still on the same row, so the old name read next is that of 102 and not of the
    // other category.
    EXPECT_EQ(clt().FieldByName(QStringLiteral("CODE")).AsInteger(), 102);
    EXPECT_EQ(clt().FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("酒代"));
    EXPECT_EQ(node(102)->Data.DataName, QStringLiteral("酒代"));
    // The save button takes its state from this call, and a disabled button would ignore the
    // click.
    form->UpdateActions();
    QTest::mouseClick(child<TFrameBtn>("BtnSave"), Qt::LeftButton);
    settle();
    // Deleted rows stay in the table with a mark, so only rows without it are counted.
    EXPECT_EQ(dbValue(QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE NAME = '食費' AND DELETED = FALSE")).toInt(), 1);
    EXPECT_EQ(dbValue(QStringLiteral("SELECT NAME FROM HIMOKU WHERE CODE = 102")).toString(), QStringLiteral("酒代"));
}

}  // namespace
