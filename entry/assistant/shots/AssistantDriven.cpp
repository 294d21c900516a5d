// The assistant's pages driven as a user would, on a real display with the
// Japanese font, in the test host on the fixture book: search by two kana
// of a reading, add a choice with "選択肢追加", change its price, copy it to
// another category, move it back and delete it. A picture of each step goes
// to test-output. Questions are answered by a prompt that says Yes only to
// what names the new choice.
#include "AssistBookFixture.h"
#include "FormSelecterEdit.h"
#include "SelecterTestHost.h"
#include "ShotsMain.h"

#include "MyDBCtrlGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zk::assisttest;

namespace {

const QString kNew = QStringLiteral("合鴨ロース");

class NewChoicePrompt : public zk::IPrompt {
public:
    QStringList asked;
    zk::MsgButton ask(const QString& text, zk::MsgType, const QList<zk::MsgButton>& buttons, zk::MsgButton) override
    {
        asked << text;
        if (buttons.contains(zk::MsgButton::Abort))  // one question per row
            return text.contains(kNew) ? zk::MsgButton::Yes : zk::MsgButton::No;
        if (buttons.contains(zk::MsgButton::Yes)) return zk::MsgButton::Yes;
        return buttons.contains(zk::MsgButton::OK) ? zk::MsgButton::OK : buttons.value(0);
    }
};

class AssistantDriven : public AssistBookFixture {
protected:
    void shot(QWidget& w, const char* name)
    {
        QApplication::processEvents();
        QDir().mkpath(QStringLiteral(ZK_BUILD_DIR "/test-output"));
        EXPECT_TRUE(w.grab().save(QStringLiteral(ZK_BUILD_DIR "/test-output/") + QString::fromLatin1(name)));
    }
    void type(QWidget* edit, const QString& kana)
    {
        edit->setFocus();
        QInputMethodEvent ime;
        ime.setCommitString(kana);
        QApplication::sendEvent(edit, &ime);
    }
    void clearSearch(TSelecterTestHost& host)
    {
        host.grid->EdName()->setFocus();
        QTest::keyClick(host.grid->EdName(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(host.grid->EdName(), Qt::Key_Backspace);
        QTRY_VERIFY(!host.sel.Asisted);
    }
    // Runs `then` on the next modal dialog that opens, then lets it close.
    void onDialog(const std::function<void(QWidget*)>& then)
    {
        QTimer::singleShot(50, [then] {
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            then(QApplication::activeModalWidget());
        });
    }
    QStringList listed(int himoku)
    {
        QStringList out;
        for (const QVariant& v : column(QStringLiteral("SELECT H.NAME FROM HINMEILIST L JOIN HINMEI H ON H.CODE = "
                                                       "L.OYACODE WHERE L.HIMOKUCODE = :C AND L.KOCODE = 0 AND "
                                                       "L.DELETED = False"),
                                        {{"C", himoku}}))
            out << v.toString();
        return out;
    }
    void pick(TSelecterTestHost& host, const QString& name)
    {
        ASSERT_TRUE(host.sel.SelecterClt()->Locate(QStringLiteral("NAME"), name)) << name.toStdString();
        host.grid->Grid()->update();
        host.grid->IdleWork();
    }
};

TEST_F(AssistantDriven, SearchAddChangeCopyMoveAndDeleteAChoice)
{
    NewChoicePrompt answers;
    zk::PromptScope scope(answers);
    TSelecterTestHost host(dm);
    host.sel.UseQuantity = true;
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    host.ShowList(siHinmei, kMeat, ssDeru, dsNormal);
    shot(host, "assistant-drive-1-list.png");

    // Two kana of a reading.
    type(host.grid->EdName(), QStringLiteral("ぎゅ"));
    QTRY_VERIFY(host.sel.Asisted);
    EXPECT_EQ(codes(host.sel.HinmeiClt), QList<int>{kBeef});
    shot(host, "assistant-drive-2-search.png");
    clearSearch(host);

    // A new choice through "選択肢追加", proposed from the search box.
    type(host.grid->EdName(), kNew);
    QTRY_VERIFY(host.sel.Asisted);
    onDialog([this](QWidget* w) {
        auto* dlg = qobject_cast<TFormSelecterEdit*>(w);
        ASSERT_TRUE(dlg);
        EXPECT_EQ(dlg->EdName()->text(), kNew);
        dlg->EditGaku()->setText(QStringLiteral("500"));
        shot(*dlg, "assistant-drive-3-add.png");
        QTest::mouseClick(dlg->findChildren<QPushButton*>().value(0), Qt::LeftButton);
    });
    QTest::mouseClick(host.grid->ActListAppend(), Qt::LeftButton);
    EXPECT_TRUE(listed(kMeat).contains(kNew));
    clearSearch(host);
    pick(host, kNew);
    EXPECT_TRUE(host.grid->LbInfo()->text().startsWith(QStringLiteral("  金額: 500  "))) << host.grid->LbInfo()->text().toStdString();
    shot(host, "assistant-drive-4-added.png");

    // Its price.
    onDialog([this](QWidget* w) {
        auto* dlg = qobject_cast<TFormSelecterEdit*>(w);
        ASSERT_TRUE(dlg);
        EXPECT_TRUE(dlg->EdName()->isReadOnly());
        dlg->EditGaku()->setText(QStringLiteral("600"));
        shot(*dlg, "assistant-drive-5-price.png");
        QTest::mouseClick(dlg->findChildren<QPushButton*>().value(0), Qt::LeftButton);
    });
    QTest::mouseClick(host.grid->ActListEdit(), Qt::LeftButton);
    EXPECT_EQ(value(QStringLiteral("SELECT GAKU FROM HINMEI WHERE NAME = :N"), {{"N", kNew}}).toDouble(), 600.0);
    clearSearch(host);
    pick(host, kNew);
    EXPECT_TRUE(host.grid->LbInfo()->text().startsWith(QStringLiteral("  金額: 600  "))) << host.grid->LbInfo()->text().toStdString();
    shot(host, "assistant-drive-6-changed.png");

    // Copied to お茶 through the edit menu and the target dialog.
    auto target = [this](const QString& category, const char* picture) {
        onDialog([this, category, picture](QWidget* w) {
            auto* dlg = qobject_cast<TFormSelecterHimoku*>(w);
            ASSERT_TRUE(dlg);
            dlg->CmbBoxHimoku()->setCurrentIndex(dlg->CmbBoxHimoku()->findText(category));
            shot(*dlg, picture);
            dlg->accept();
        });
    };
    target(QStringLiteral("お茶"), "assistant-drive-7-copy-target.png");
    host.grid->UpdateActions();
    ASSERT_TRUE(host.grid->ActSelectCopy()->isEnabled());
    host.grid->ActSelectCopy()->trigger();
    EXPECT_TRUE(listed(kMeat).contains(kNew));
    EXPECT_TRUE(listed(kTea).contains(kNew));
    EXPECT_EQ(listed(kTea).size(), 2) << "only the new choice was copied";
    host.ShowList(siHinmei, kTea, ssDeru, dsNormal);
    shot(host, "assistant-drive-8-copied.png");

    // Deleted from 精肉, then moved back from お茶.
    host.ShowList(siHinmei, kMeat, ssDeru, dsNormal);
    pick(host, kNew);
    QTest::mouseClick(host.grid->ActListDelete(), Qt::LeftButton);
    EXPECT_FALSE(listed(kMeat).contains(kNew));
    EXPECT_EQ(answers.asked.last(), QStringLiteral("精肉 の ") + kNew + QStringLiteral(" を削除します"));
    host.ShowList(siHinmei, kTea, ssDeru, dsNormal);
    target(QStringLiteral("精肉"), "assistant-drive-9-move-target.png");
    host.grid->UpdateActions();
    host.grid->ActSelectMove()->trigger();
    EXPECT_TRUE(listed(kMeat).contains(kNew));
    EXPECT_FALSE(listed(kTea).contains(kNew));
    host.ShowList(siHinmei, kMeat, ssDeru, dsNormal);
    shot(host, "assistant-drive-10-moved-back.png");

    // And deleted for good from its list.
    pick(host, kNew);
    QTest::mouseClick(host.grid->ActListDelete(), Qt::LeftButton);
    EXPECT_FALSE(listed(kMeat).contains(kNew));
    EXPECT_FALSE(codes(host.sel.HinmeiClt).isEmpty());
    EXPECT_FALSE(host.sel.HinmeiClt.Locate(QStringLiteral("NAME"), kNew));
    shot(host, "assistant-drive-11-deleted.png");
}

}  // namespace

int main(int argc, char** argv) { return RunDisplayShots(argc, argv, "assistant-shots-home"); }
