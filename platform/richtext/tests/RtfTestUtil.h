/*
 * Turns a rich text document into plain text that a test can compare with an expected string.
 * DescribeDocument walks the blocks in order and writes each paragraph's alignment, indents and
 * list state, followed by its fragments. Fragments that hold pictures go to DescribeImage, which
 * looks the picture up in the same document's resources. Most properties are printed only when
 * they are set, so expected strings stay short.
 */
#pragma once
// A readable, comparable description of what a page shows, for the codec's
// tests: one line per paragraph, one bracket per run or picture.
#include "RichTextFormat.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QUrl>

namespace zk::rtftest {

using zk::rtf::RaiseProperty;
using zk::rtf::RawRtfProperty;

inline QString DescribeImage(const QTextDocument& doc, const QTextImageFormat& f)
{
    // The resource may hold encoded file bytes or a decoded QImage; bytes are decoded here so that
    // both report a real pixel size.
    const QVariant v = doc.resource(QTextDocument::ImageResource, QUrl(f.name()));
    QImage img;
    if (v.userType() == QMetaType::QByteArray) img.loadFromData(v.toByteArray());
    else img = v.value<QImage>();
    QString s = QStringLiteral("[img %1x%2 px %3x%4").arg(f.width()).arg(f.height()).arg(img.width()).arg(img.height());
    // Top left pixel as eight hex digits, alpha first: opaque red gives " cffff0000". A picture
    // that could not be decoded has no pixel to read and shows as 0x0.
    if (!img.isNull()) s += QStringLiteral(" c%1").arg(img.pixel(0, 0), 8, 16, QLatin1Char('0'));
    if (v.userType() == QMetaType::QByteArray && v.toByteArray().startsWith("\xFF\xD8")) s += QStringLiteral(" jpeg");
    if (f.hasProperty(RawRtfProperty)) s += QStringLiteral(" raw");
    return s + u']';
}

inline QString DescribeDocument(const QTextDocument& doc)
{
    QStringList lines;
    const QString deff = doc.defaultFont().family();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        QString line;
        // The mask drops the vertical flags; a paragraph with no horizontal flag ends up as L.
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        line += a & Qt::AlignRight ? u'R' : a & Qt::AlignHCenter ? u'C' : a & Qt::AlignJustify ? u'J' : u'L';
        // One non-zero value prints all three, so a text indent of 10 alone reads " fi10 li0 ri0".
        if (bf.textIndent() || bf.leftMargin() || bf.rightMargin())
            line += QStringLiteral(" fi%1 li%2 ri%3").arg(bf.textIndent()).arg(bf.leftMargin()).arg(bf.rightMargin());
        if (b.textList()) line += QStringLiteral(" bullet");
        line += u':';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            const QTextCharFormat cf = fr.charFormat();
            if (cf.isImageFormat()) {
                // Neighbouring pictures with equal formats share one fragment, which then holds
                // one replacement character per picture.
                for (QChar c : fr.text())
                    if (c == QChar::ObjectReplacementCharacter) line += DescribeImage(doc, cf.toImageFormat());
                continue;
            }
            QStringList p;
            const QStringList fams = cf.fontFamilies().toStringList();
            const QString fam = fams.isEmpty() ? deff : fams.first();
            if (fam != deff) p << QStringLiteral("font=") + fam;
            if (cf.fontPointSize() > 0) p << QStringLiteral("pt=%1").arg(cf.fontPointSize());
            if (cf.fontWeight() >= QFont::DemiBold) p << QStringLiteral("b");
            if (cf.fontItalic()) p << QStringLiteral("i");
            if (cf.fontUnderline()) p << QStringLiteral("u");
            if (cf.fontStrikeOut()) p << QStringLiteral("s");
            if (cf.verticalAlignment() == QTextCharFormat::AlignSuperScript) p << QStringLiteral("super");
            if (cf.verticalAlignment() == QTextCharFormat::AlignSubScript) p << QStringLiteral("sub");
            if (cf.property(RaiseProperty).toInt()) p << QStringLiteral("raise=%1").arg(cf.property(RaiseProperty).toInt());
            // The brush style tells whether a colour was set at all, so an explicit black still
            // prints as fg=#000000.
            if (cf.foreground().style() != Qt::NoBrush) p << QStringLiteral("fg=") + cf.foreground().color().name();
            if (cf.background().style() != Qt::NoBrush) p << QStringLiteral("bg=") + cf.background().color().name();
            QString text = fr.text();
            // A line break inside a paragraph is stored as a line separator; spelling it out keeps
            // each paragraph on one line.
            text.replace(u'\t', QStringLiteral("<tab>")).replace(QChar::LineSeparator, QStringLiteral("<br>"));
            // Bold 12 point text "Hi" gives [pt=12,b|Hi], and text without properties gives [|Hi].
            line += u'[' + p.join(u',') + u'|' + text + u']';
        }
        lines << line;
    }
    return lines.join(u'\n');
}

}  // namespace zk::rtftest
