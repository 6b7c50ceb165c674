// Annex A of 50,000 workers with 150,000 items (about 5,000 pages) to PDF,
// against a bare QPainter loop that draws the same data cells at the same
// places on as many pages. Counters: pages, the ratio to the bare loop (run
// first, in the same process), the process's peak memory after each run,
// and the number of images in the PDF (each picture embedded once).
#include "printbench.h"
#include "printing/repadtl.h"
#include "shared/big5.h"
#include "shared/pubvar.h"
#include "shared/r5r6data.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

using namespace r56;

namespace {

constexpr int kItemsPerWorker = 3;

struct Fixture
{
    QTemporaryDir dir;
    repadtl::AnnexPrintJob job;
    TCmpFile employer;
};

// The declaration's table files: `workers` workers of article 32, three
// items each out of 36 codes.
Fixture &fixture(int workers)
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto &f = made[workers];
    if (f)
        return *f;
    f = std::make_unique<Fixture>();
    Tdm56 dm;
    const QByteArray nmc = big5::encode(QString::fromUtf8("陳大文"));
    for (int i = 0; i < workers; ++i) {
        const QByteArray cntb = QByteArray::number(10000000 + i);
        dm.staff.appendRecord({32, " ", cntb, nmc, "CHAN TAI MAN " + QByteArray::number(i)});
        for (int k = 0; k < kItemsPerWorker; ++k)
            dm.sub.appendRecord({cntb, QByteArray::number(101 + (i + k * 7) % 36),
                                 Currency::fromHundredths(123456 + i + k), 32});
    }
    f->job.rows.dtaname = f->dir.filePath("E.dta");
    f->job.rows.axaname = f->dir.filePath("E.axa");
    dm.savestaff(f->job.rows.dtaname, false);
    dm.savesub(f->job.rows.axaname, false);
    f->job.rows.art32 = true;
    f->job.rows.first = 1;
    f->job.rows.last = 9999;
    f->employer.block.setCompid("1234567");
    f->employer.block.setEano(2003);
    f->employer.block.setCompname("Companhia");
    return *f;
}

double g_bareSeconds = 0;

// The same data cells, from values made beforehand, with the same fonts.
void BM_BareQPainterCells(benchmark::State &state)
{
    bench::app();
    const int workers = int(state.range(0));
    const int rows = workers + 3; // the workers and the Total rows
    const int pages = (rows + 9) / 10;
    const QFont bold = print::font(QStringLiteral("Arial"), 10, true);
    const QFont name = print::font(QStringLiteral("新細明體"), 10, true);
    const QFont code = print::font(QStringLiteral("Arial"), 7);
    const QFont amount = print::font(QStringLiteral("Arial Narrow"), 8);
    QTemporaryDir dir;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("bare.pdf"));
        printer.setPageOrientation(QPageLayout::Landscape);
        QPainter p(&printer);
        const double mm = printer.resolution() / 25.4;
        int row = 0;
        for (int page = 0; page < pages; ++page) {
            if (page)
                printer.newPage();
            for (int slot = 0; slot < 10 && row < rows; ++slot, ++row) {
                const double y = (5 + 52.3875 + slot * 11.6417) * mm;
                p.setFont(bold);
                p.drawText(QRectF(12.1 * mm, y + 4 * mm, 25 * mm, 4 * mm), Qt::TextDontClip,
                           QString::number(10000000 + row));
                p.setFont(name);
                p.drawText(QRectF(39.1 * mm, y + 0.8 * mm, 200 * mm, 4 * mm), Qt::TextDontClip,
                           QStringLiteral("陳大文 - CHAN TAI MAN %1").arg(row));
                for (int c = 0; c < kItemsPerWorker; ++c) {
                    p.setFont(code);
                    p.drawText(QRectF((38 + 18 * c) * mm, y + 5 * mm, 10 * mm, 3 * mm), Qt::TextDontClip,
                               QStringLiteral("(1%1)").arg(c + 10));
                    p.setFont(amount);
                    p.drawText(QRectF((38 + 18 * c) * mm, y + 7.7 * mm, 17 * mm, 3 * mm),
                               Qt::AlignRight | Qt::TextDontClip, QStringLiteral("1,234.%1").arg(row % 90 + 10));
                }
                p.drawText(QRectF(270 * mm, y + 7.7 * mm, 17 * mm, 3 * mm), Qt::AlignRight | Qt::TextDontClip,
                           QStringLiteral("3,703.%1").arg(row % 90 + 10));
            }
        }
        p.end();
        g_bareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["pages"] = pages;
    }
    state.counters["peak_MB"] = bench::peakMb();
}

void annexToPdf(benchmark::State &state, bool blank)
{
    bench::app();
    Fixture &f = fixture(int(state.range(0)));
    f.job.blank = blank;
    f.job.rows.first = state.range(2) ? int(state.range(2)) : 1;
    f.job.rows.last = int(state.range(1));
    const QString pdf = f.dir.filePath(blank ? "blank.pdf" : "preprinted.pdf");
    qputenv("R56_PRINT_PDF", pdf.toLocal8Bit());
    bench::resetPeak(); // the peak of this run, not of the fixture's making
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Tdm56 dm;
        const bool ok = print::succeeded(repadtl::printannexa(dm, f.job, f.employer));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok)
            state.SkipWithError("the annex did not print");
        if (g_bareSeconds > 0)
            state.counters["x_bare"] = s / g_bareSeconds;
    }
    bench::pdfCounters(state, pdf);
    qunsetenv("R56_PRINT_PDF");
}

void BM_AnnexPdfPrePrinted(benchmark::State &state) { annexToPdf(state, false); }
void BM_AnnexPdfBlankA4(benchmark::State &state) { annexToPdf(state, true); }

// The preview of pages 1..range(1) on blank A4, from the call until its
// window is up with its first pages drawn, then to its last page, and the
// peak memory of the run; `x_bare_all` compares with the bare loop drawing
// every page of the annex.
void BM_AnnexPreviewBlankA4(benchmark::State &state)
{
    bench::app();
    Fixture &f = fixture(int(state.range(0)));
    f.job.blank = true;
    f.job.rows.first = 1;
    f.job.rows.last = int(state.range(1));
    f.job.preview = true;
    bench::previewRuns(state, g_bareSeconds, [&] {
        Tdm56 dm;
        repadtl::printannexa(dm, f.job, f.employer);
    });
    f.job.preview = false;
}

// ---------------------------------------------------------------- program

double g_listShown = 0;

// The print program previewing pages 1..range(1) of the imported
// declaration's list ('1') or annex A ('2') of article 32 (a range past 50
// pages: the print button clicked), from the announcement to the preview
// window up with its first page painted. `max_gap_s`: the longest the print
// window's events waited meanwhile (its paints wait as long); `x_list`, for
// the annex, against the list's preview of the same range just before it in
// the same run; `cores`: the cores the run had.
void programPreview(benchmark::State &state, char kind)
{
    bench::app();
    qunsetenv("R56_PRINT_PDF");
    const bench::Declaration &d = bench::perSize<bench::Declaration>(int(state.range(0)));
    for (auto _ : state) {
        const bench::ProgramTimes t = bench::runPrintProgram(bench::jobLine(kind, d, 1, int(state.range(1)), true, true), true);
        if (t.seconds < 0)
            state.SkipWithError("no preview window");
        state.SetIterationTime(std::max(t.seconds, 1e-9));
        state.counters["shown_s"] = t.seconds;
        state.counters["max_gap_s"] = t.maxGap;
        if (kind == '1')
            g_listShown = t.seconds;
        else if (g_listShown > 0)
            state.counters["x_list"] = t.seconds / g_listShown;
    }
    state.counters["cores"] = bench::cores();
}

void BM_ProgramListPreview(benchmark::State &state) { programPreview(state, '1'); }
void BM_ProgramAnnexPreview(benchmark::State &state) { programPreview(state, '2'); }

// The report button of the declaration program: the four page counts of
// its report window (the list's and annex A's, both articles) over the
// declaration's tables as the main window holds them, against the floor of
// one plain pass over the columns they are counted from (the workers'
// numbers and articles, the annex rows' numbers and codes).
void BM_ReportPageCounts(benchmark::State &state)
{
    const int workers = int(state.range(0));
    const bench::Declaration &d = bench::perSize<bench::Declaration>(workers);
    const QString base = d.cmp.left(d.cmp.size() - 3);
    Tdm56 dm;
    dm.loadstaff(base + QStringLiteral("dta"));
    dm.loadsub(base + QStringLiteral("axa"), false);
    if (dm.staff.recordCount() == 0 || dm.sub.recordCount() == 0) {
        state.SkipWithError("the declaration did not load");
        return;
    }
    int pages[4] = {};
    bench::againstFloor(
        state, "pagecount", workers,
        [&]() -> const char * {
            dm.pagecount(1, pages[0], pages[1]);
            dm.pagecount(2, pages[2], pages[3]);
            return pages[0] > 0 && pages[2] > 0 ? nullptr : "no pages counted";
        },
        [&]() -> const char * {
            std::int64_t n = 0;
            for (const std::int64_t a : dm.staff.columnInt64s(staffcol::art))
                n += a;
            for (const QByteArrayView v : dm.staff.columnStrings(staffcol::cntb))
                n += v.size();
            for (const QByteArrayView v : dm.sub.columnStrings(subcol::cntb))
                n += v.size();
            for (const QByteArrayView v : dm.sub.columnStrings(subcol::itemcod))
                n += v.size();
            benchmark::DoNotOptimize(n);
            return nullptr;
        });
    state.counters["annex_pages32"] = pages[2];
    state.counters["cores"] = bench::cores();
}

// Declarations of the authority's kind from 12,500 to 100,000 workers: for
// each, the list's preview of pages 1-500 and then annex A's, and the same
// for the whole article, each pair in turn twice; then the report button's
// page counts of every size.
void registerProgramRuns()
{
    for (const int workers : {12500, 25000, 50000, 100000})
        for (const int last : {500, 9999})
            for (int turn = 0; turn < 2; ++turn) {
                benchmark::RegisterBenchmark("BM_ProgramListPreview", BM_ProgramListPreview)
                    ->Args({workers, last})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark("BM_ProgramAnnexPreview", BM_ProgramAnnexPreview)
                    ->Args({workers, last})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
            }
    for (const int workers : {12500, 25000, 50000, 100000})
        benchmark::RegisterBenchmark("BM_ReportPageCounts", BM_ReportPageCounts)
            ->Arg(workers)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}

const int g_programRuns = (registerProgramRuns(), 0);

} // namespace

// The bare loop first: the annex runs compare with its time. The same
// annex is printed first as 500 of its pages, then whole (5,001 pages): the
// peak memory, which already holds the tables, grows little with the pages.
BENCHMARK(BM_BareQPainterCells)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnnexPdfPrePrinted)->Args({50000, 500, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnnexPdfPrePrinted)->Args({50000, 9999, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnnexPdfBlankA4)->Args({50000, 9999, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnnexPreviewBlankA4)->Args({50000, 500})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnnexPreviewBlankA4)->Args({50000, 9999})->Iterations(1)->Unit(benchmark::kMillisecond);
// Ten pages late in the annex: the rows before the range are cut from the
// front of the table.
BENCHMARK(BM_AnnexPdfPrePrinted)->Args({50000, 4010, 4001})->Iterations(1)->Unit(benchmark::kMillisecond);
