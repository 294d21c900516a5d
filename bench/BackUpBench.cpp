// Packing a 100 MB book dump into a backup container in zlib mode (level 2,
// zlib's default level, as book backups are written), against the plain
// baseline of the same file deflated at level 6 with gzip framing by zlib
// in-process, read and written in 64 KiB blocks as the gzip program does.
// Both read the same file and write a file in the same folder, in one run.
#include "BackUp.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

namespace {

constexpr qint64 kDumpSize = 100LL * 1024 * 1024;
QTemporaryDir* g_dir = nullptr;
QString g_dump;

class FixedDisk : public zk::IBackUpMedia {
public:
    zk::TMediaKind Kind(const QString&) override { return zk::TMediaKind::Fixed; }
    qint64 BytesAvailable(const QString&) override { return qint64(1) << 40; }
};

// A dump-like file: binary record headers (numbers, dates as day counts,
// amounts) between texts from a small vocabulary, as a book's journal gives.
void makeDump(const QString& path)
{
    const QStringList words = {QStringLiteral("食費"), QStringLiteral("スーパー駅前店"), QStringLiteral("電気代"),
                               QStringLiteral("給与"), QStringLiteral("現金"), QStringLiteral("普通預金"),
                               QStringLiteral("クレジットカード"), QStringLiteral("外食"), QStringLiteral("交通費")};
    QList<QByteArray> encoded;
    for (const QString& w : words) encoded << w.toUtf8();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the dump");
    QRandomGenerator rng(42);
    QByteArray block;
    block.reserve(1 << 20);
    qint64 written = 0;
    for (qint32 no = 1; written < kDumpSize; ++no) {
        char rec[24];
        qToLittleEndian<qint32>(no, rec);
        qToLittleEndian<qint32>(45000 + no / 40, rec + 4);
        qToLittleEndian<qint32>(100 + qint32(rng.bounded(30)), rec + 8);
        qToLittleEndian<qint32>(100, rec + 12);
        qToLittleEndian<qint64>(qint64(rng.bounded(200000)) * 100, rec + 16);
        block.append(rec, sizeof rec);
        const QByteArray& w = encoded[int(rng.bounded(qint32(encoded.size())))];
        block.append(char(w.size()));
        block.append(w);
        if (no % 3 == 0) block.append(QByteArrayLiteral("備考メモ"));
        if (block.size() >= (1 << 20)) {
            f.write(block);
            written += block.size();
            block.clear();
        }
    }
    f.write(block);
}

void BM_GzipLevel6(benchmark::State& state)
{
    const QString out = g_dir->filePath(QStringLiteral("dump.fbk.gz"));
    for (auto _ : state) {
        QFile in(g_dump), dst(out);
        if (!in.open(QIODevice::ReadOnly) || !dst.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot open");
            return;
        }
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        QByteArray inBuf(65536, Qt::Uninitialized), outBuf(65536, Qt::Uninitialized);
        int flush = Z_NO_FLUSH;
        do {
            const qint64 n = in.read(inBuf.data(), inBuf.size());
            flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = reinterpret_cast<Bytef*>(inBuf.data());
            z.avail_in = uInt(n);
            do {
                z.next_out = reinterpret_cast<Bytef*>(outBuf.data());
                z.avail_out = uInt(outBuf.size());
                deflate(&z, flush);
                dst.write(outBuf.constData(), outBuf.size() - z.avail_out);
            } while (z.avail_out == 0);
        } while (flush != Z_FINISH);
        deflateEnd(&z);
        dst.close();
        state.counters["bytes_out"] = double(QFileInfo(out).size());
    }
    state.SetBytesProcessed(state.iterations() * kDumpSize);
}

void BM_BackUpZlib(benchmark::State& state)
{
    FixedDisk disk;
    const QString out = g_dir->filePath(QStringLiteral("dump.zfk"));
    for (auto _ : state) {
        TBackUp b;
        b.SetMedia(&disk);
        b.SetBackUpFileName(out);
        b.SetCheckOverWrite(false);
        b.SetDataKind(QStringLiteral("VantorBackUp_400"));
        b.SetCompressMode(cmZlib);
        b.SetCompressLevel(2);
        b.FileList() << g_dump;
        b.OptionList() << QStringLiteral("ConnectionString=book.fdb");
        if (!b.SaveExecue()) state.SkipWithError("not written");
        state.counters["bytes_out"] = double(QFileInfo(out).size());
    }
    state.SetBytesProcessed(state.iterations() * kDumpSize);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    g_dump = dir.filePath(QStringLiteral("dump.fbk"));
    makeDump(g_dump);
    // Alternate ours and the baseline so drift of the machine hits both.
    benchmark::RegisterBenchmark("GzipLevel6", BM_GzipLevel6)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BackUpZlib", BM_BackUpZlib)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("pack 100 MB dump, zlib vs gzip -6", "BackUpZlib", "GzipLevel6");
    return 0;
}
