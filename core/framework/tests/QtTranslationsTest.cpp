#include "QtTranslations.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

// Qt's own dialogs speak Japanese once the translations are in place: the
// name dialogs of the program are QInputDialogs.
TEST(QtTranslations, QtsOwnDialogsSpeakJapanese)
{
    ASSERT_TRUE(zk::InstallQtTranslations(*QCoreApplication::instance()));
    QInputDialog d;
    d.setLabelText(QStringLiteral("名称"));
    d.show();
    auto* box = d.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(QDialogButtonBox::Cancel), nullptr);
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text().remove(u'&').remove(QStringLiteral("(C)")),
              QStringLiteral("キャンセル"));
}
