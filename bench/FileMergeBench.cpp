// The whole merge of a phone book file, in one run: a file of 10,000 new
// lines in 1,000 receipts unpacked, merged into the PC book, a phone book
// rebuilt from the merged book, packed and written over the file, against
// the merge alone of the same phone book. Each run starts from the same
// copies of the PC book and the file, whose copying is not timed.
#include "AppRegistry.h"
#include "BenchSupport.h"
#include "BookList.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatModMerge.h"
#include "DatModNewChild.h"
#include "MergeBenchSupport.h"
#include "PhoneSimulator.h"
#include "SyncData.h"
#include "SyncFiles.h"
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Set-up happens once in main, which builds the PC book and the packed phone file in a temporary
// folder and leaves their paths in the file-wide strings. A run then overwrites its working copies
// from the pristine ones, so merges do not pile up. BM_FileMerge enters through TSyncData with the
// packed file, BM_MergeAlone through TDatModMerge with the phone database itself. Both check their
// result, so a merge that did nothing cannot pass for a fast one.
constexpr int kFileReceipts = 1000, kFileLinesEach = 10;
const QString kFileBook = QStringLiteral("ベンチの家計簿");
QString g_filePristine, g_filePc, g_phonePristine, g_phoneFile, g_phoneDb;

void freshFile(benchmark::State& state)
{
    state.PauseTiming();
    // QFile::copy refuses to overwrite, so the last run's file has to go first. On the first run
    // there is none, and the failed remove does no harm.
    QFile::remove(g_phoneFile);
    if (!QFile::copy(g_phonePristine, g_phoneFile)) state.SkipWithError("no copy");
    state.ResumeTiming();
}

void BM_FileMerge(benchmark::State& state)
{
    for (auto _ : state) {
        FreshBookCopy(state, g_filePristine, g_filePc);
        freshFile(state);
        TSilentSyncProgress silent;
        TSyncHooks hooks;
        hooks.ChooseBook = [](QString& name) {
            name = kFileBook;
            return true;
        };
        TSyncData sync(silent, hooks);
        sync.FileMerge(g_phoneFile);
        state.PauseTiming();
        QFile f(g_phoneFile);
        f.open(QIODevice::ReadOnly);
        // The merge must have replaced the phone's file with one packed by the PC side; the
        // terminal in its header tells the two apart.
        if (TFmxBackup::ReadBackUpInfo(f).TerminalId != FmxBackupText::ParentTerminal) state.SkipWithError("not rewritten");
        state.ResumeTiming();
    }
}

void BM_MergeAlone(benchmark::State& state)
{
    for (auto _ : state) {
        FreshBookCopy(state, g_filePristine, g_filePc);
        TDatModMerge merge;
        QString id, name;
        // InsertCount is read only after a successful merge and must be 1,000 × 10 = 10,000; a
        // partial merge counts as failed.
        if (!merge.MergeKakeibo(g_phoneDb, QStringLiteral("2025/01/12 8:00:00"), id, name) ||
            merge.InsertCount() != kFileReceipts * kFileLinesEach)
            state.SkipWithError("not merged");
    }
}
}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    UseMergeBenchHome(dir);
    // Qt picks its platform while QApplication is constructed, so the default is set before that;
    // a value already given is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UpdateUserName = QStringLiteral("bench");
    YesToEverything yes;
    zk::PromptScope scope(yes);

    g_filePc = dir.filePath(QStringLiteral("pc.fdb"));
    g_filePristine = dir.filePath(QStringLiteral("pristine.fdb"));
    if (!MakeMergeBenchBook(dir, kFileBook, g_filePc)) return 1;
    g_phoneDb = dir.filePath(QStringLiteral("phone.ib"));
    if (!MakeMergeBenchPhone(kFileBook, ovInterbase2017, g_phoneDb)) return 1;
    TPhoneSimulator phone(g_phoneDb);
    phone.Adopt(QStringLiteral("端末A"));
    phone.AddReceipts(QDate(2025, 1, 9), kFileReceipts, kFileLinesEach, 101, 100);
    g_phonePristine = dir.filePath(QStringLiteral("phone-pristine.ibzbk"));
    g_phoneFile = dir.filePath(QStringLiteral("phone.ibzbk"));
    // The same moment that BM_MergeAlone passes as text.
    phone.Pack(g_phonePristine, QDateTime(QDate(2025, 1, 12), QTime(8, 0)));
    // Taken before any benchmark has merged into the PC book.
    if (!QFile::copy(g_filePc, g_filePristine)) return 1;
    std::printf("machine: %s\nphone book file: %d new lines in %d receipts\n", BenchMachine().c_str(),
                kFileReceipts * kFileLinesEach, kFileReceipts);

    for (int round = 0; round < 2; ++round) {
        benchmark::RegisterBenchmark("MergeAlone", BM_MergeAlone)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("FileMerge", BM_FileMerge)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The benchmarks are registered in milliseconds, so that is what the values in seconds hold.
    for (const auto& [name, seconds] : reporter.seconds) std::printf("TIME %-20s %.0f ms\n", name.c_str(), seconds);
    reporter.printRatio("file merge / merge alone", "FileMerge", "MergeAlone");
    return 0;
}
