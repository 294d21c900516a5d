/*
 * Opens a written workbook, loads its shared strings, styles and sheet names once in the
 * constructor, and answers questions about cells, panes and columns by scanning the sheet's XML
 * anew on each call. ZipFile finds members through the central directory and unpacks one when
 * asked; XlsxProbe parses them with QXmlStreamReader. A text cell holds just an index, as does a
 * cell's style, and cell() follows both into the loaded lists, which therefore keep the order of
 * the file. Missing members give empty results, so a test should check isValid() first.
 */
#pragma once
// Reads back what the .xlsx tests need of a written workbook: the members of
// the zip file (a small reader over zlib's raw inflate), the sheet names,
// and for each cell its value and the style it resolves to.
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cstring>
#include <optional>

namespace zk::test {

class ZipFile {
public:
    explicit ZipFile(const QString& path)
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) m_data = f.readAll();
        // The end record follows the central directory and may carry a comment, so the search runs
        // from the back. Its offset 10 gives the number of entries and offset 16 the start of the
        // directory. A file that did not open leaves m_data empty and ends here without entries.
        const qsizetype eocd = m_data.lastIndexOf(QByteArray::fromHex("504b0506"));
        if (eocd < 0) return;
        const int count = u16(eocd + 10);
        qsizetype p = qsizetype(u32(eocd + 16));
        // The signature check ends the loop when count or offset do not fit the data, because
        // reads past the end give 0.
        for (int i = 0; i < count && u32(p) == 0x02014b50; ++i) {
            Entry e{u16(p + 10), u32(p + 20), u32(p + 24), u32(p + 42)};
            const int nameLen = u16(p + 28);
            m_entries.insert(QString::fromUtf8(m_data.mid(p + 46, nameLen)), e);
            // A header is 46 fixed bytes, then name, extra field and comment of varying length.
            // For xl/workbook.xml, 15 bytes, with the other two empty, the next header starts 61
            // bytes on.
            p += 46 + nameLen + u16(p + 30) + u16(p + 32);
        }
    }
    // Says that a directory was read, not that its members inflate; read() tells that.
    bool isValid() const { return !m_entries.isEmpty(); }
    // Sorted by name, as the map keeps them, not in archive order.
    QStringList names() const { return m_entries.keys(); }
    // The member's bytes; nullopt when it is missing or does not inflate.
    std::optional<QByteArray> read(const QString& name) const
    {
        auto it = m_entries.constFind(name);
        if (it == m_entries.constEnd()) return std::nullopt;
        const Entry& e = it.value();
        const qsizetype local = qsizetype(e.localOffset);
        // The start of the data depends on the local header's own lengths, as its extra field may
        // differ from the one in the directory. The sizes come from the directory, since a
        // streaming writer may leave them zero in the local header.
        const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
        const QByteArray packed = m_data.mid(data, qsizetype(e.packedSize));
        // Method 0 is stored data, ready as it is; any other method goes through inflate.
        if (e.method == 0) return packed;
        QByteArray out(qsizetype(e.size), '\0');
        z_stream z{};
        // Zip members hold raw deflate data, and the negative window size tells zlib to expect no
        // header or checksum around it.
        if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
        // The cast only satisfies zlib's non-const pointer; inflate does not write to its input.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
        z.avail_in = uInt(packed.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        // The buffer has exactly the size the directory states, so a single Z_FINISH call has to
        // reach the end. Longer data stops without Z_STREAM_END, and shorter data fails the
        // total_out test. inflateEnd comes before both tests so that the state is freed on failure
        // too.
        const int rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (rc != Z_STREAM_END || z.total_out != e.size) return std::nullopt;
        return out;
    }

private:
    // The constructor fills this by position, so the order of the fields must match its
    // initialiser.
    struct Entry {
        unsigned method;
        quint32 packedSize, size, localOffset;
    };
    unsigned u16(qsizetype at) const
    {
        // Zero for anything out of range lets callers follow offsets from a truncated file without
        // checks of their own.
        if (at < 0 || at + 2 > m_data.size()) return 0;
        return uchar(m_data[at]) | (uchar(m_data[at + 1]) << 8);
    }
    // Low half first: the bytes 50 4b 01 02 give 0x4b50 and 0x0201, together 0x02014b50.
    quint32 u32(qsizetype at) const { return u16(at) | (quint32(u16(at + 2)) << 16); }

    QByteArray m_data;
    QMap<QString, Entry> m_entries;
};

// One cell as a reader of the file sees it.
struct ProbeCell {
    // Tells a cell absent from the sheet from one that is there, perhaps only styled, with an
    // empty value.
    bool exists = false;
    QString type;   // "s" text, "b" truth value, "" number
    QString value;  // the text, or the number as written
    QString numFmt; // "General", "@", or the custom code
    QString fill;   // "FFC0C0C0", or empty for none
    bool bold = false;
    double fontSize = 0;
    QString fontColor;
    QString align;
    int indent = 0;
    QString left, top, right, bottom;  // line styles: "thin", "hair", "dotted", ... or empty
};

class XlsxProbe {
public:
    explicit XlsxProbe(const QString& path) : m_zip(path)
    {
        // All lists stay empty then, and later queries return their defaults.
        if (!m_zip.isValid()) return;
        readStrings();
        readStyles();
        QXmlStreamReader x(member(QStringLiteral("xl/workbook.xml")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"sheet") m_sheets.append(x.attributes().value(QLatin1String("name")).toString());
        }
    }
    bool isValid() const { return m_zip.isValid(); }
    const ZipFile& zip() const { return m_zip; }
    QStringList sheetNames() const { return m_sheets; }
    // A missing member becomes empty bytes, on which the XML reader stops with an error, so the
    // loops over it end at once.
    QByteArray member(const QString& name) const { return m_zip.read(name).value_or(QByteArray()); }
    QString sheetXml(int index) const
    {
        // Index 0 reads sheet1.xml. The workbook's relationships are not consulted, so the index
        // agrees with sheetNames() when the parts are numbered in sheet order.
        return QString::fromUtf8(member(QStringLiteral("xl/worksheets/sheet%1.xml").arg(index + 1)));
    }

    ProbeCell cell(int sheet, const QString& ref) const
    {
        ProbeCell out;
        QXmlStreamReader x(sheetXml(sheet));
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement() || x.name() != u"c" || x.attributes().value(QLatin1String("r")) != ref) continue;
            out.exists = true;
            out.type = x.attributes().value(QLatin1String("t")).toString();
            // A cell without the attribute yields 0, the first entry of cellXfs.
            const int xf = x.attributes().value(QLatin1String("s")).toInt();
            // Stays inside this one cell; the atEnd() test ends the loop if the XML breaks off
            // before the closing tag.
            while (!(x.isEndElement() && x.name() == u"c") && !x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == u"v") out.value = x.readElementText();
            }
            // For text, v holds a position in the shared strings: a 5 there is replaced by
            // m_strings[5], and a position outside the list gives an empty string.
            if (out.type == u"s") out.value = m_strings.value(out.value.toInt());
            applyStyle(out, xf);
            break;
        }
        return out;
    }
    // Attributes of the sheet's pane element ("topLeftCell", "state"); empty when none.
    QHash<QString, QString> pane(int sheet) const { return element(sheet, QStringLiteral("pane")); }
    // The selection of the active pane (of the sheet when it has no panes).
    QHash<QString, QString> selection(int sheet) const
    {
        // Without panes this is empty and matches a selection that has no pane attribute. With a
        // frozen header it might be bottomLeft, and the selections of other panes are skipped.
        const QString active = pane(sheet).value(QStringLiteral("activePane"));
        QXmlStreamReader x(sheetXml(sheet));
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement() || x.name() != u"selection") continue;
            if (x.attributes().value(QLatin1String("pane")) != active) continue;
            QHash<QString, QString> out;
            for (const auto& a : x.attributes()) out.insert(a.name().toString(), a.value().toString());
            return out;
        }
        return {};
    }
    // The width of a column (1-based), 0 when it has none of its own.
    double columnWidth(int sheet, int col) const
    {
        QXmlStreamReader x(sheetXml(sheet));
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement() || x.name() != u"col") continue;
            const auto a = x.attributes();
            // One col element covers a range: min 2 and max 4 answer for columns 2, 3 and 4. An
            // entry without a width does not count.
            if (a.value(QLatin1String("min")).toInt() <= col && col <= a.value(QLatin1String("max")).toInt() && a.hasAttribute(QLatin1String("width")))
                return a.value(QLatin1String("width")).toDouble();
        }
        return 0;
    }

private:
    QHash<QString, QString> element(int sheet, const QString& name) const
    {
        QHash<QString, QString> out;
        QXmlStreamReader x(sheetXml(sheet));
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement() || x.name() != name) continue;
            for (const auto& a : x.attributes()) out.insert(a.name().toString(), a.value().toString());
            // The first match is enough; reading on would mix in attributes of later elements.
            break;
        }
        return out;
    }
    void readStrings()
    {
        QXmlStreamReader x(member(QStringLiteral("xl/sharedStrings.xml")));
        QString current;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si") {
                inSi = true;
                current.clear();
            } else if (x.isStartElement() && x.name() == u"t" && inSi) {
                // An item with formatted runs has several t elements, which are joined into one
                // text.
                current += x.readElementText();
            } else if (x.isEndElement() && x.name() == u"si") {
                inSi = false;
                // Added even when empty, since cells refer to the items by position and a gap
                // would shift the later ones.
                m_strings.append(current);
            }
        }
    }
    struct Font {
        bool bold = false;
        double size = 0;
        QString color;
    };
    struct Border {
        QString left, top, right, bottom;
    };
    struct Xf {
        int numFmt = 0, font = 0, fill = 0, border = 0, indent = 0;
        QString align;
    };
    void readStyles()
    {
        QXmlStreamReader x(member(QStringLiteral("xl/styles.xml")));
        // The group being read. It is needed because the same element names occur in several
        // groups, such as xf in both cellStyleXfs and cellXfs; a cell's style counts only the
        // latter.
        QString section;
        QString borderSide;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            const auto n = x.name();
            const auto a = x.attributes();
            if (n == u"numFmts" || n == u"fonts" || n == u"fills" || n == u"borders" || n == u"cellXfs"
                || n == u"cellStyleXfs") {
                section = n.toString();
            } else if (n == u"numFmt") {
                m_numFmts.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
            } else if (section == u"fonts") {
                // The position in the list is the fontId, so each font element adds an entry and
                // its children then fill the last one. Fills and borders work the same way.
                if (n == u"font") m_fonts.append(Font());
                if (n == u"b") m_fonts.last().bold = true;
                if (n == u"sz") m_fonts.last().size = a.value(QLatin1String("val")).toDouble();
                if (n == u"color") m_fonts.last().color = a.value(QLatin1String("rgb")).toString();
            } else if (section == u"fills") {
                // A fill without a colour also takes a place, so the later fillId values stay
                // right.
                if (n == u"fill") m_fills.append(QString());
                if (n == u"fgColor") m_fills.last() = a.value(QLatin1String("rgb")).toString();
            } else if (section == u"borders") {
                if (n == u"border") m_borders.append(Border());
                if (n == u"left") m_borders.last().left = a.value(QLatin1String("style")).toString();
                if (n == u"right") m_borders.last().right = a.value(QLatin1String("style")).toString();
                if (n == u"top") m_borders.last().top = a.value(QLatin1String("style")).toString();
                if (n == u"bottom") m_borders.last().bottom = a.value(QLatin1String("style")).toString();
            } else if (section == u"cellXfs") {
                if (n == u"xf") {
                    Xf f;
                    f.numFmt = a.value(QLatin1String("numFmtId")).toInt();
                    f.font = a.value(QLatin1String("fontId")).toInt();
                    f.fill = a.value(QLatin1String("fillId")).toInt();
                    f.border = a.value(QLatin1String("borderId")).toInt();
                    m_xfs.append(f);
                }
                // A child of xf, so it belongs to the entry just added.
                if (n == u"alignment") {
                    m_xfs.last().align = a.value(QLatin1String("horizontal")).toString();
                    m_xfs.last().indent = a.value(QLatin1String("indent")).toInt();
                }
            }
        }
    }
    void applyStyle(ProbeCell& c, int xf) const
    {
        // An index outside the list leaves the style fields at their defaults.
        if (xf < 0 || xf >= m_xfs.size()) return;
        const Xf& f = m_xfs[xf];
        // 0 and 49 are built-in formats, so they are named here. Other ids are looked up, and one
        // without a code appears as its number, 14 as "14".
        c.numFmt = f.numFmt == 0 ? QStringLiteral("General") : f.numFmt == 49 ? QStringLiteral("@") : m_numFmts.value(f.numFmt, QString::number(f.numFmt));
        const Font font = m_fonts.value(f.font);
        c.bold = font.bold;
        c.fontSize = font.size;
        c.fontColor = font.color;
        c.fill = m_fills.value(f.fill);
        const Border b = m_borders.value(f.border);
        c.left = b.left;
        c.top = b.top;
        c.right = b.right;
        c.bottom = b.bottom;
        c.align = f.align;
        c.indent = f.indent;
    }

    ZipFile m_zip;
    QStringList m_sheets;
    QStringList m_strings;
    // Keyed by id and not by position, because custom format ids are free numbers that need not
    // start at 0 or follow each other.
    QHash<int, QString> m_numFmts;
    QList<Font> m_fonts;
    QList<QString> m_fills;
    QList<Border> m_borders;
    QList<Xf> m_xfs;
};

}  // namespace zk::test
