// The wizard driven by clicks, offscreen: which pages each kind of book
// shows, the first page's choice, the name page's checks, and "実行".
#include "FormInputNewDataName.h"
#include "NewBookFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using zk::test::Button;
using zk::test::NewBookSettings;
using P = TFormInputNewDataName;

namespace {

class Wizard : public NewBookSettings {
protected:
    std::unique_ptr<P> make(TNewDatatype type)
    {
        auto w = std::make_unique<P>(type);
        w->SetAppliIni(&AppSettings());
        // The call and its options are recorded before the exception or the answer, so failed and
        // declined attempts are counted in calls as well.
        w->SetPrc([this](const QString& name, const QString& file, const TNewDBOption& o) {
            calls.append(name + u'|' + file);
            options = o;
            if (raise) throw zk::Exception(QStringLiteral("作成に失敗しました。"));
            return answer;
        });
        // Shown with show() and not exec(), so control returns to the test and the modal result
        // can be read from result() afterwards.
        w->show();
        return w;
    }
    // Typed key by key, as the user would (QTest's key clicks take ASCII only).
    static void type(QWidget* w, const QString& text)
    {
        // The character travels as the event's text with an unknown key code, which is how
        // Japanese text gets through.
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
        }
    }
    void click(P& w, const char* button) { QTest::mouseClick(Button(&w, button), Qt::LeftButton); }
    // The pages met going forward from the first one.
    QList<P::TPage> walk(P& w)
    {
        QList<P::TPage> pages{w.CurrentPage()};
        // Stops when Next is disabled, or when a click leaves the page unchanged, so a page that
        // refuses to go on cannot loop forever.
        while (Button(&w, "BtnNext")->isEnabled()) {
            click(w, "BtnNext");
            if (w.CurrentPage() == pages.last()) break;
            pages << w.CurrentPage();
        }
        return pages;
    }
    QString summary(P& w, const QString& caption)
    {
        // A missing label and a hidden one give the same answer. isVisibleTo looks only at the
        // widgets below the wizard, so it does not depend on the wizard itself being on screen.
        auto* l = w.findChild<QLabel*>(QStringLiteral("Summary_") + caption);
        return l && l->isVisibleTo(&w) ? l->text() : QStringLiteral("(hidden)");
    }

    QStringList calls;
    TNewDBOption options;
    bool answer = true;
    bool raise = false;
};

}  // namespace

TEST_F(Wizard, FirstPageWantsAChoiceAndOldDataEndsWithEight)
{
    auto w = make(ndStart);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("家計簿作成"));
    EXPECT_EQ(w->CurrentPage(), P::PageNewOrOld);
    EXPECT_FALSE(Button(w.get(), "BtnBack")->isEnabled());
    // Neither choice is set at first, so Next asks for one and stays on the page.
    click(*w, "BtnNext");
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("どちらか選択してください。")});
    EXPECT_EQ(w->CurrentPage(), P::PageNewOrOld);
    EXPECT_TRUE(w->isVisible());

    // Old data closes the wizard from its first page with mrOldData, without calling the creation
    // function or registering a book.
    w->findChild<QRadioButton*>(QStringLiteral("RbOld"))->click();
    click(*w, "BtnNext");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), mrOldData);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(AppBookList().Count(), 0);
}

TEST_F(Wizard, PagesFollowTheKindOfBookAndCancelAnswersTwo)
{
    const struct {
        TNewDatatype type;
        QList<P::TPage> pages;
    } cases[] = {
        {ndStart, {P::PageNewOrOld, P::PageName, P::PageUseField, P::PageUseKouza, P::PageTateYoko,
                   P::PageAdditnalButton, P::PageConfirm}},
        {ndNewData, {P::PageName, P::PageUseField, P::PageUseKouza, P::PageConfirm}},
        {ndCopy, {P::PageName, P::PageConfirm}},
        {ndConvert, {P::PageName, P::PageConfirm}},
    };
    for (const auto& c : cases) {
        auto w = make(c.type);
        // Only the first start opens on a page that needs an answer; the other kinds can go
        // forward with what the wizard proposes.
        if (c.type == ndStart) w->findChild<QRadioButton*>(QStringLiteral("RbNew"))->click();
        EXPECT_EQ(walk(*w), c.pages) << int(c.type);
        EXPECT_TRUE(Button(w.get(), "BtnExecute")->isEnabled());
        click(*w, "BtnBack");
        // The last page but one. For ndNewData, with four pages, that is index 2, PageUseKouza;
        // for ndCopy, with two, index 0, PageName.
        EXPECT_EQ(w->CurrentPage(), c.pages[c.pages.size() - 2]) << int(c.type);
        click(*w, "BtnCancel");
        EXPECT_EQ(w->result(), mrCancel);
    }
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(Wizard, TheNamePageProposesChecksAndFollowsTheTypedName)
{
    // The registered file has another name, a.fdb, so it is the name alone that rules out n = 1
    // and makes the proposal number 2.
    AppBookList().Write(QStringLiteral("新規家計簿1"), localBook(folder.file(QStringLiteral("a.fdb"))));
    auto w = make(ndNewData);
    auto* name = w->findChild<QLineEdit*>(QStringLiteral("EdName"));
    auto* file = w->findChild<QLineEdit*>(QStringLiteral("EdFile"));
    EXPECT_EQ(name->text(), QStringLiteral("新規家計簿2"));
    EXPECT_EQ(file->text(), dataPlace + QStringLiteral("/新規家計簿_2.fdb"));

    name->clear();
    type(name, QStringLiteral("新規家計簿1"));
    click(*w, "BtnNext");
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("この名称はすでに使われています。")});
    EXPECT_EQ(w->CurrentPage(), P::PageName);

    name->clear();
    // The blank and the slash each become "_" in the file name, and the file field follows the
    // typing without leaving the name field.
    type(name, QStringLiteral("旅行 2024/夏"));
    EXPECT_EQ(file->text(), dataPlace + QStringLiteral("/旅行_2024_夏.fdb"));
    click(*w, "BtnNext");
    EXPECT_EQ(w->CurrentPage(), P::PageUseField);
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("Note"))->isVisible());
}

TEST_F(Wizard, ExecuteHandsOverTheOptionsAndStaysOpenWhenTheCreationFails)
{
    // The first start is used because it alone has the pages for the entry direction and the
    // additional buttons.
    auto w = make(ndStart);
    w->findChild<QRadioButton*>(QStringLiteral("RbNew"))->click();
    click(*w, "BtnNext");
    click(*w, "BtnNext");  // the name page
    // Defaults of the field page, two of them changed.
    w->findChild<QCheckBox*>(QStringLiteral("CbShop"))->setChecked(false);
    w->findChild<QCheckBox*>(QStringLiteral("CbQuantity"))->setChecked(true);
    click(*w, "BtnNext");
    w->findChild<QCheckBox*>(QStringLiteral("CbKouza"))->setChecked(true);
    click(*w, "BtnNext");
    w->findChild<QRadioButton*>(QStringLiteral("RbYoko"))->setChecked(true);
    click(*w, "BtnNext");
    click(*w, "BtnNext");  // buttons stay hidden
    ASSERT_EQ(w->CurrentPage(), P::PageConfirm);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("ConfirmName"))->text(), QStringLiteral("新規家計簿1"));
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("ConfirmName"))->font().bold());
    // The summary shows "×" for a field switched off and "表示" for one switched on, here the two
    // changed by hand.
    EXPECT_EQ(summary(*w, QStringLiteral("店名")), QStringLiteral("×"));
    EXPECT_EQ(summary(*w, QStringLiteral("数量")), QStringLiteral("表示"));
    EXPECT_EQ(summary(*w, QStringLiteral("口座管理の設定")), QStringLiteral("使う"));
    EXPECT_EQ(summary(*w, QStringLiteral("明細の入力方向の設定")), QStringLiteral("横優先"));
    EXPECT_EQ(summary(*w, QStringLiteral("追加ボタンの表示")), QStringLiteral("表示しない"));

    // A failing creation is shown and keeps the wizard on this page.
    raise = true;
    click(*w, "BtnExecute");
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("作成に失敗しました。")});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->CurrentPage(), P::PageConfirm);
    // So does a declined one, silently.
    raise = false;
    answer = false;
    click(*w, "BtnExecute");
    EXPECT_TRUE(w->isVisible());
    // Still the one message of the failed attempt, so declining added none.
    EXPECT_EQ(prompt.asked.size(), 1);

    answer = true;
    click(*w, "BtnExecute");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), mrOK);
    const QString expected = QStringLiteral("新規家計簿1|") + dataPlace + QStringLiteral("/新規家計簿_1.fdb");
    // Three presses of the button gave three equal calls: neither the failure nor the refusal
    // changed the name or the file.
    EXPECT_EQ(calls, (QStringList{expected, expected, expected}));
    EXPECT_EQ(w->DataName(), QStringLiteral("新規家計簿1"));
    EXPECT_EQ(w->DataBaseFile(), dataPlace + QStringLiteral("/新規家計簿_1.fdb"));
    // These come from the last call. Options not touched above show the wizard's defaults, such as
    // UseTax on and UseBikou off.
    EXPECT_FALSE(options.UseShop);
    EXPECT_TRUE(options.UsePerson);
    EXPECT_TRUE(options.UseAiteKouza);
    EXPECT_TRUE(options.UseTax);
    EXPECT_TRUE(options.UseZeiatukai);
    EXPECT_FALSE(options.UseBikou);
    EXPECT_TRUE(options.UseQuantity);
    EXPECT_TRUE(options.UseKouza);
    EXPECT_TRUE(options.YokoMove);
    EXPECT_FALSE(options.AllBtnShow);
}

TEST_F(Wizard, TheConfirmationOfACopyShowsNoOptions)
{
    auto w = make(ndCopy);
    click(*w, "BtnNext");
    ASSERT_EQ(w->CurrentPage(), P::PageConfirm);
    EXPECT_FALSE(w->findChild<QFrame*>(QStringLiteral("ConfirmFields"))->isVisibleTo(w.get()));
    EXPECT_FALSE(w->findChild<QFrame*>(QStringLiteral("ConfirmSettings"))->isVisibleTo(w.get()));
    auto n = make(ndNewData);
    // Three steps lead from the name page over the fields and the accounts to the confirmation.
    for (int i = 0; i < 3; ++i) click(*n, "BtnNext");
    ASSERT_EQ(n->CurrentPage(), P::PageConfirm);
    EXPECT_EQ(summary(*n, QStringLiteral("口座管理の設定")), QStringLiteral("使わない"));
    // A book from the new-book dialog has no page for the entry direction, so its summary line
    // stays hidden.
    EXPECT_EQ(summary(*n, QStringLiteral("明細の入力方向の設定")), QStringLiteral("(hidden)"));
    EXPECT_EQ(summary(*n, QStringLiteral("店名")), QStringLiteral("表示"));
}
