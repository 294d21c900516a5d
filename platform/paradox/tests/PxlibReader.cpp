/*
 * Decodes a Paradox table through plain pxlib calls and checks its primary index against the
 * decoded rows, reporting disagreements as gtest failures. ReadWithPxlib walks each fixed-width
 * record field by field and turns the bytes into QVariants. ExpectIndexMatches takes those rows as
 * its reference, then walks the index records with a running row total that tells which row should
 * open each block.
 */
#include "PxlibReader.h"

#include "Cp932.h"
#include "Currency.h"
#include "ParadoxFolder.h"
#include "ParadoxMemo.h"
#include "PxInternal.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>

using zk::Currency;

namespace zk::px::test {

QList<QList<QVariant>> ReadWithPxlib(const QString& path)
{
    using namespace zk::px::detail;
    QList<QList<QVariant>> rows;
    FILE* fp = std::fopen(QFile::encodeName(path).constData(), "rb");
    // The function returns a value, so gtest's ASSERT macros, which return from void functions,
    // cannot be used: the check is followed by a plain return.
    EXPECT_NE(fp, nullptr);
    if (!fp) return rows;
    TPxDoc doc;
    EXPECT_EQ(PX_open_fp(doc.get(), fp), 0);
    const int n = PX_get_num_records(doc.get());
    const int nf = PX_get_num_fields(doc.get());
    QByteArray rec(PX_get_recordsize(doc.get()), '\0');
    for (int r = 0; r < n; ++r) {
        EXPECT_NE(PX_get_record(doc.get(), r, rec.data()), nullptr);
        QList<QVariant> row;
        char* p = rec.data();
        for (int f = 0; f < nf; ++f) {
            const pxfield_t* field = PX_get_field(doc.get(), f);
            // Stays an invalid QVariant when the field is empty, which keeps null apart from 0,
            // false or an empty text.
            QVariant v;
            switch (field->px_ftype) {
            case pxfAlpha: {
                char* s = nullptr;
                if (PX_get_data_alpha(doc.get(), p, field->px_flen, &s) > 0) {
                    v = zk::Cp932::decode(QByteArray(s));
                    // pxlib allocated the string, so it goes back through the document's own free
                    // function once decoded.
                    doc.get()->free(doc.get(), s);
                }
                break;
            }
            case pxfDate:
            case pxfLong:
            case pxfAutoInc: {
                // pxlib 0.6.8 tests a 4-byte value for NULL through an
                // 8-byte long, reading past it: test the bytes here.
                long l = 0;
                if (std::memcmp(p, "\0\0\0\0", 4) != 0 && PX_get_data_long(doc.get(), p, field->px_flen, &l) > 0) {
                    if (field->px_ftype == pxfDate) {
                        int y, m, d;
                        // The stored value counts days with 1 as 1 January of year 1, and the
                        // addition makes it a serial day number: 1 becomes 1721426.
                        PX_SdnToGregorian(l + 1721425, &y, &m, &d);
                        v = QDate(y, m, d);
                    } else {
                        v = int(l);
                    }
                }
                break;
            }
            case pxfShort: {
                short s = 0;
                if (PX_get_data_short(doc.get(), p, field->px_flen, &s) > 0) v = int(s);
                break;
            }
            case pxfCurrency:
            case pxfNumber: {
                double d = 0;
                if (PX_get_data_double(doc.get(), p, field->px_flen, &d) > 0)
                    v = field->px_ftype == pxfCurrency ? QVariant::fromValue(Currency::fromDouble(d)) : QVariant(d);
                break;
            }
            case pxfLogical: {
                char c = 0;
                if (PX_get_data_byte(doc.get(), p, field->px_flen, &c) > 0) v = c != 0;
                break;
            }
            case pxfMemoBLOb: {
                const quint32 length = zk::px::detail::MemoLength(p, field->px_flen - 10);
                // A memo of length 0 is reported like a null one.
                if (length) v = int(length);
                break;
            }
            default: ADD_FAILURE() << "unexpected field type " << int(field->px_ftype);
            }
            row.append(v);
            // Steps by the declared width even when the value was null, since an empty field still
            // takes its full space in the record.
            p += field->px_flen;
        }
        rows.append(row);
    }
    PX_close(doc.get());
    std::fclose(fp);
    return rows;
}

void ExpectIndexMatches(const QString& tablePath)
{
    using namespace zk::px::detail;
    const QString pxPath = FindFamilyFile(tablePath, QStringLiteral("PX"));
    ASSERT_FALSE(pxPath.isEmpty());
    const auto rows = ReadWithPxlib(tablePath);
    FILE* fp = std::fopen(QFile::encodeName(pxPath).constData(), "rb");
    ASSERT_NE(fp, nullptr);
    TPxDoc index;
    ASSERT_EQ(PX_open_fp(index.get(), fp), 0);
    EXPECT_EQ(index.get()->px_head->px_filetype, pxfFileTypPrimIndex);
    QByteArray rec(PX_get_recordsize(index.get()), '\0');
    int covered = 0;
    // Lower than the keys expected in the index, so the first comparison passes without a special
    // case.
    long previous = LONG_MIN;
    for (int i = 0; i < PX_get_num_records(index.get()); ++i) {
        ASSERT_NE(PX_get_record(index.get(), i, rec.data()), nullptr);
        long key = 0;
        short block = 0, count = 0;
        PX_get_data_long(index.get(), rec.data(), 4, &key);
        PX_get_data_short(index.get(), rec.data() + 4, 2, &block);
        PX_get_data_short(index.get(), rec.data() + 6, 2, &count);
        EXPECT_GT(key, previous);
        // Must stop the test here, because the next line indexes rows with this total.
        ASSERT_LT(covered, rows.size());
        EXPECT_EQ(rows[covered][0].toInt(), key) << "first key of block " << block;
        previous = key;
        // With blocks of 3 and 2 rows, the keys are compared with rows 0 and 3, and the total ends
        // at 5, the row count expected after the loop.
        covered += count;
    }
    EXPECT_EQ(covered, rows.size());
    for (int r = 1; r < rows.size(); ++r) EXPECT_LT(rows[r - 1][0].toInt(), rows[r][0].toInt());
    PX_close(index.get());
    std::fclose(fp);
}

}  // namespace zk::px::test
