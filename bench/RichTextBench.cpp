// A diary page of 20,000 characters in 400 formatted runs with two 800 × 600
// pictures: our RTF reader and writer against QTextDocument's own HTML
// (setHtml and toHtml) of the same page, in one run. Prints both ratios.
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// The page in both forms, made once in main before the benchmarks run, as input for the two
// readers.
QByteArray g_rtf;
QString g_html;

// Fills an empty document with the test page. Everything follows from the run number, so each
// start of the bench builds the same page.
void rbBuildPage(QTextDocument& doc)
{
    QTextCursor c(&doc);
    const QString words = QStringLiteral("今日は家計簿をつけた。Diary text 12345 ");
    for (int run = 0; run < 400; ++run) {
        QTextCharFormat f;
        // Bold alternates, so neighbouring runs always differ in format and cannot merge into one.
        // The other rules overlap: run 15 is bold, coloured (200, 15, 0) and 10 points (9 + 15 %
        // 7), but not italic.
        if (run % 2) f.setFontWeight(QFont::Bold);
        if (run % 3 == 0) f.setForeground(QColor(200, run % 256, 0));
        if (run % 5 == 0) f.setFontPointSize(9 + run % 7);
        if (run % 7 == 0) f.setFontItalic(true);
        QString text;
        while (text.size() < 50) text += words;
        // The phrase has 28 characters, so two copies give 56, cut to 50; 400 runs make the 20,000
        // characters.
        text.truncate(50);
        c.insertText(text, f);
        // Breaks after runs 39, 79 and so on to 399: ten paragraphs of 40 runs, then an empty last
        // one.
        if (run % 40 == 39) c.insertBlock();
        // Both pictures land in the middle of a paragraph, between two text runs.
        if (run == 100 || run == 300) {
            QImage img(800, 600, QImage::Format_RGB32);
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 800; ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
            // The resource is stored as encoded PNG bytes, not as a QImage.
            QByteArray png;
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            img.save(&b, "PNG");
            // The image format holds only this name, and the document finds the picture by it, so
            // it must equal the resource's URL.
            const QString name = QStringLiteral("rtfimage:bench%1").arg(run);
            doc.addResource(QTextDocument::ImageResource, QUrl(name), png);
            QTextImageFormat fmt;
            fmt.setName(name);
            fmt.setWidth(800);
            fmt.setHeight(600);
            c.insertImage(fmt);
        }
    }
}

// Points to main's document. Both writers read this one page, so building it is not part of their
// time.
QTextDocument* g_doc = nullptr;

void BM_WriteRtf(benchmark::State& s)
{
    for (auto _ : s) benchmark::DoNotOptimize(zk::rtf::WriteRtf(*g_doc));
}
void BM_ToHtml(benchmark::State& s)
{
    for (auto _ : s) benchmark::DoNotOptimize(g_doc->toHtml());
}
// Each pass reads into a new document. Making and destroying it is timed, but equally so in
// BM_SetHtml.
void BM_ReadRtf(benchmark::State& s)
{
    for (auto _ : s) {
        QTextDocument d;
        zk::rtf::ReadRtf(g_rtf, d);
        benchmark::DoNotOptimize(d.characterCount());
    }
}
void BM_SetHtml(benchmark::State& s)
{
    for (auto _ : s) {
        QTextDocument d;
        d.setHtml(g_html);
        benchmark::DoNotOptimize(d.characterCount());
    }
}

// Prints the usual console table and also keeps the time of each run, so that a ratio can be taken
// once all rounds are done.
class RbReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Failed runs and aggregates are left out. The key is the bare function name, without the
        // iteration suffix, so the five rounds of a benchmark collect under one entry. The times
        // are per iteration in the registered unit, milliseconds here.
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type != Run::RT_Aggregate) seconds[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    // Divides the fastest round of ours by the fastest of the baseline: 12 ms against 8 ms prints
    // 1.500, and a value below 1 means ours is faster.
    void printRatio(const char* label, const std::string& ours, const std::string& baseline)
    {
        auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
        std::printf("RATIO %-28s %.3f  (%s %.3f ms / %s %.3f ms)  best of %zu rounds\n", label,
                    best(seconds[ours]) / best(seconds[baseline]), ours.c_str(), best(seconds[ours]),
                    baseline.c_str(), best(seconds[baseline]), seconds[ours].size());
    }
    std::map<std::string, std::vector<double>> seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextDocument doc;
    rbBuildPage(doc);
    g_doc = &doc;
    g_rtf = zk::rtf::WriteRtf(doc);
    g_html = doc.toHtml();
    {
        // Both forms must read back to the page, or the ratios compare unlike work.
        QTextDocument rtfBack;
        QTextDocument htmlBack;
        zk::rtf::ReadRtf(g_rtf, rtfBack);
        htmlBack.setHtml(g_html);
        // Compares text and paragraph counts, not formats. A mismatch ends the program before
        // anything is timed.
        if (rtfBack.toPlainText() != doc.toPlainText() || htmlBack.toPlainText() != doc.toPlainText() ||
            rtfBack.blockCount() != doc.blockCount() || htmlBack.blockCount() != doc.blockCount()) {
            std::fprintf(stderr, "the RTF and the HTML of the page do not read back to the same page\n");
            return 1;
        }
        std::printf("page: %d characters, %d paragraphs; RTF %lld bytes, HTML %lld characters\n",
                    doc.characterCount(), doc.blockCount(), qlonglong(g_rtf.size()), qlonglong(g_html.size()));
    }
    // Registering the four in turn spreads the rounds of each over the whole run, so a short
    // disturbance does not hit all rounds of one benchmark.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("ReadRtf", BM_ReadRtf)->Iterations(5)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("SetHtml", BM_SetHtml)->Iterations(5)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("WriteRtf", BM_WriteRtf)->Iterations(5)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ToHtml", BM_ToHtml)->Iterations(5)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RbReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("read a page", "ReadRtf", "SetHtml");
    reporter.printRatio("write a page", "WriteRtf", "ToHtml");
    return 0;
}
