// Damaged rich text: the reader gives a page or a clean error, in bounded
// time, and keeps the text it could read.
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace zk::rtf;

namespace {

QByteArray dmLoad(const char* name)
{
    QFile f(QStringLiteral(ZK_RTF_SAMPLES "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString dmText(const QTextDocument& doc)
{
    QString t = PlainText(doc);
    while (t.endsWith(QChar(0xFFFD))) t.chop(1);
    return t;
}

TEST(RtfDamaged, ACutFileReadsAsFarAsItGoes)
{
    for (const char* name : {"styles.rtf", "sjis.rtf", "unicode.rtf", "pictures.rtf", "object.rtf", "bin.rtf", "bullets.rtf"}) {
        const QByteArray full = dmLoad(name);
        QTextDocument whole;
        ReadRtf(full, whole);
        const QString wholeText = PlainText(whole);
        for (qsizetype cut = 5; cut < full.size(); cut += full.size() > 2000 ? 7 : 1) {
            QTextDocument doc;
            const ReadResult r = ReadRtf(full.left(cut), doc);
            const QString text = dmText(doc);
            ASSERT_TRUE(wholeText.startsWith(text.trimmed()) || text.trimmed().isEmpty())
                << name << " cut at " << cut << ": " << text.toStdString();
            if (cut > 5 && cut < full.size() - 3) EXPECT_TRUE(r.damaged) << name << " " << cut;
        }
    }
}

struct DamagedCase {
    const char* name;
    QByteArray data;
    const char16_t* text;  // what must be readable
    bool ok;
};

QByteArray dmDeep(int depth)
{
    return "{\\rtf1 before" + QByteArray(depth, '{') + "x" + QByteArray(depth, '}') + "}";
}

TEST(RtfDamaged, EachGivesAPageOrACleanErrorQuickly)
{
    const DamagedCase cases[] = {
        {"extra closing braces", "{\\rtf1 abc}}}}def", u"abc", true},
        {"unclosed groups", "{\\rtf1 abc{\\b def{\\i ghi", u"abcdefghi", true},
        {"bin longer than the rest", "{\\rtf1 abc{\\pict\\pngblip\\bin999999 xyz}", u"abc", true},
        {"bin in text", "{\\rtf1 abc\\bin3 \x01\x02\x03" "def}", u"abcdef", true},
        {"odd hex in pict", "{\\rtf1 a{\\pict\\pngblip\\picwgoal150\\pichgoal150 89504e47zz0}b}", u"ab", true},
        {"hex of a broken png", "{\\rtf1 a{\\pict\\pngblip 0123456789abcdef}b}", u"ab", true},
        {"broken dib", "{\\rtf1 a{\\pict\\dibitmap0 28000000ffff}b}", u"ab", true},
        {"huge ddb", "{\\rtf1 a{\\pict\\wbitmap0\\picw99999999\\pich99999999\\wbmwidthbytes2 00}b}", u"ab", true},
        {"half an escape", "{\\rtf1 a\\'9", u"a", true},
        {"a lone lead byte", "{\\rtf1\\ansicpg932 a\\'93}", u"a", true},
        {"huge numbers", "{\\rtf1\\fs99999999999999\\uc999999999\\u99999999999 a\\fi-99999999999 b}", u"b", true},
        {"unicode fallback cut by a group", "{\\rtf1\\uc2\\u26085}x}", u"日", true},
        {"10,000 nested groups", dmDeep(10000), u"before", false},
        {"binary garbage", QByteArray("{\\rtf1 ok") + QByteArray(5000, '\xff') + QByteArray(3000, '\0'), u"ok", true},
    };
    for (const DamagedCase& c : cases) {
        QElapsedTimer t;
        t.start();
        QTextDocument doc;
        const ReadResult r = ReadRtf(c.data, doc);
        EXPECT_LT(t.elapsed(), 2000) << c.name;
        EXPECT_EQ(r.ok, c.ok) << c.name;
        if (!r.ok) EXPECT_FALSE(r.message.isEmpty()) << c.name;
        EXPECT_TRUE(dmText(doc).contains(QString::fromUtf16(c.text))) << c.name << ": " << dmText(doc).toStdString();
        QTextDocument again;
        EXPECT_TRUE(ReadRtf(WriteRtf(doc), again).ok) << c.name;
    }
}

}  // namespace
