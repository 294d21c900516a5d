/*
 * Writes Firebird, InterBase and plain text files into a temporary folder and checks how
 * BookFileFormOf classes them. BookFileFormMessage must be empty for a Firebird book and name the
 * path for an InterBase one.
 */
#include "BookFileForm.h"

#include "BookFixture.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The first bytes of an InterBase 2020 database: a header page (type 1) of
// 8 KiB pages with on-disk structure 18 and no Firebird mark.
QByteArray interBaseHeader()
{
    QByteArray page(8192, '\0');
    page[0] = 1;
    // The page size takes 16 bits, low byte first: 0x00 + 0x20 * 256 = 8192, the length of the
    // array.
    page[16] = char(0x00);
    page[17] = char(0x20);  // 8192
    page[18] = 18;
    page[19] = 0;
    return page;
}

TEST(BookFileForm, TellsTheFileKindsApart)
{
    zk::test::TempFolder dir;
    const QString fb = dir.file(QStringLiteral("本.fdb"));
    const QString ibForm = dir.file(QStringLiteral("スマホ形式.fdb"));
    ASSERT_FALSE(zk::test::NewBook(fb).isEmpty());
    ASSERT_FALSE(zk::test::NewBook(ibForm, ovInterbase2020).isEmpty());
    const QString ib = dir.file(QStringLiteral("本物.ib"));
    const QString text = dir.file(QStringLiteral("memo.txt"));
    // Each QFile closes at the end of its pass, so the bytes are written out before the form is
    // read below.
    for (const auto& [path, bytes] : {std::pair{ib, interBaseHeader()}, std::pair{text, QByteArray("家計簿\r\n")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    EXPECT_EQ(BookFileFormOf(fb), TBookFileForm::Firebird);
    EXPECT_EQ(BookFileFormOf(ibForm), TBookFileForm::Firebird);  // the InterBase schema in a Firebird file
    EXPECT_EQ(BookFileFormOf(ib), TBookFileForm::InterBase);
    EXPECT_EQ(BookFileFormOf(text), TBookFileForm::NotDatabase);
    // Nothing created this name in the folder.
    EXPECT_EQ(BookFileFormOf(dir.file(QStringLiteral("なし.fdb"))), TBookFileForm::Missing);
    EXPECT_TRUE(BookFileFormMessage(TBookFileForm::Firebird, fb).isEmpty());
    EXPECT_TRUE(BookFileFormMessage(TBookFileForm::InterBase, ib).contains(ib));
}

}  // namespace
