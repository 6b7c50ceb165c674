// What the printing benchmarks share: an offscreen application, the peak
// memory of one run, what the written PDF holds, and the time a preview
// takes to show its first pages.
#pragma once

#include "authority.h"
#include "benchfiles.h"
#include "printing/u_pr56_main.h"
#include "shared/printjob.h"
#include "shared/pubvar.h"
#include "shared/r5r6data.h"
#include "shared/showmsg.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

#include <sched.h>
#include <sys/resource.h>

namespace r56::bench {

// One application for the whole run, offscreen: the reports lay out text
// with the fonts of a real screen, but need no display; the preview is a
// window, so the application is a widget application.
inline QApplication &app()
{
    static int argc = 1;
    static char name[] = "printbench";
    static char *argv[] = {name, nullptr};
    static QApplication *a = [] {
        // A display of one's own (xcb under a window manager) when asked for.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

// The cores this process may run on (`taskset` narrows them): the figures
// of a run say on how many they were taken.
inline int cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// Starts a new peak: the kernel forgets the process's high-water mark
// (Linux's clear_refs), so the next `peakMb` is the peak of this run alone
// and not of an earlier, larger one. False where that is not allowed.
inline bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The resident high-water mark in MB: since the last `resetPeak`, else of
// the whole process.
inline double peakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Runs a preview job (`run` returns when its window is closed) and closes
// the window as soon as it is up with its pages drawn: the seconds from the
// call to that moment (-1 when no window came), and then those the window
// takes to go to its last page and show it.
struct PreviewTimes
{
    double shown = -1;
    double lastPage = -1;
};
inline PreviewTimes previewTimes(const std::function<void()> &run)
{
    QElapsedTimer t;
    PreviewTimes times;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        poll.stop();
        // Paints the window whole, the pages it shows included, as the
        // screen would.
        (void)w->grab();
        times.shown = double(t.nsecsElapsed()) / 1e9;
        // The page box of the window (ours has one), set to the last page.
        if (auto *page = w->findChild<QSpinBox *>(QStringLiteral("pageno"))) {
            t.restart();
            page->setValue(page->maximum());
            (void)w->grab();
            times.lastPage = double(t.nsecsElapsed()) / 1e9;
        }
        w->close();
    });
    poll.start();
    t.start();
    run();
    return times;
}

// A preview job as a benchmark (each `run` returns when its window is
// closed): the seconds to its first pages (`shown_s`) and then to its last
// page (`last_page_s`), `x_bare_all` against `bareSeconds` (a bare loop
// drawing every page of the job), and the peak memory of the run.
inline void previewRuns(benchmark::State &state, double bareSeconds, const std::function<void()> &run)
{
    qunsetenv("R56_PRINT_PDF");
    const bool reset = resetPeak();
    for (auto _ : state) {
        const PreviewTimes t = previewTimes(run);
        if (t.shown < 0)
            state.SkipWithError("no preview window");
        state.counters["shown_s"] = t.shown;
        state.counters["last_page_s"] = t.lastPage;
        if (bareSeconds > 0)
            state.counters["x_bare_all"] = t.shown / bareSeconds;
    }
    state.counters["peak_MB"] = peakMb();
    state.counters["peak_of_run"] = reset ? 1 : 0;
}

// Peak memory first: the PDF is then read in small pieces, so that looking
// at a large file never raises the figure it reports.
inline void pdfCounters(benchmark::State &state, const QString &pdf)
{
    state.counters["peak_MB"] = peakMb();
    static const QByteArray mark("/Subtype /Image");
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        return;
    qint64 images = 0;
    QByteArray carry;
    while (!file.atEnd()) {
        QByteArray piece = carry + file.read(1 << 20);
        images += piece.count(mark);
        // A mark cut by the piece's end is found in the next piece: the
        // carry is one byte short of a mark, so none is counted twice.
        carry = piece.right(mark.size() - 1);
    }
    state.counters["images"] = double(images);
    state.counters["pdf_MB"] = double(file.size()) / (1024.0 * 1024.0);
    // R56_BENCH_KEEP names a folder the PDF is copied into, to be looked at
    // or compared with another build's after the run.
    const QString keep = qEnvironmentVariable("R56_BENCH_KEEP");
    if (!keep.isEmpty()) {
        const QString copy = keep + u'/' + QFileInfo(pdf).fileName();
        QFile::remove(copy);
        QFile::copy(pdf, copy);
    }
}

// A declaration as users print it: the authority's kind of files for
// `workers` workers (both articles, items of the whole catalogue), imported
// and saved as the main program does; one a size for the whole run.
struct Declaration
{
    explicit Declaration(int workers)
    {
        const AuthoritySet s = writeAuthorityFiles(dir.path(), workers, 1);
        cmp = dir.filePath(QStringLiteral("decl.cmp"));
        importDeclaration(s, cmp);
        dm56.staff.emptyTable();
        dm56.sub.emptyTable();
    }
    QTemporaryDir dir;
    QString cmp;
};

// The print program's run of one job, in this process exactly as its main()
// runs it: the window shown, the job read from its command line (the words
// of the job line; no job file lies beside the benchmark), the job announced
// from the event loop. A range of more than 50 pages waits for the print
// button, which is then clicked. The seconds from the announcement (the
// click follows at once) until the job is done (the PDF
// written) or, for a preview, until its window is up with its first page
// painted (the window is then closed). -1 when no preview window came or the
// job did not end with 0.
struct ProgramTimes
{
    double seconds = -1; // to the job done, or to the preview's first page
    double maxGap = 0;   // the longest time the print window's events waited
};
inline ProgramTimes runPrintProgram(const QByteArray &jobline, bool preview)
{
    class Silent : public MessageHandler
    {
    public:
        int showMessage(const QString &, const QString &, int kind) override { return defaultAnswer(kind); }
        void closeMessage() override {}
        int messageBox(const QString &, const QString &, int) override { return idOk; }
    } silent;
    MessageHandler *previous = setMessageHandler(&silent);
    QStringList args;
    for (const QByteArray &w : jobline.split(' '))
        if (!w.isEmpty())
            args << QString::fromLocal8Bit(w);
    ProgramTimes times;
    {
        Tfkbvprint w;
        w.show();
        // The gaps between two turns of the program's events while the job
        // runs (the window repaints only in such turns); until the preview
        // window is up.
        QElapsedTimer sinceTurn;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            if (!w.printing() || QApplication::activeModalWidget())
                return;
            if (sinceTurn.isValid())
                times.maxGap = std::max(times.maxGap, double(sinceTurn.nsecsElapsed()) / 1e9);
            sinceTurn.start();
        });
        turns.start();
        w.setupjob(QStringLiteral("/nonexistent/printr5r6"), args);
        // The announcement, then the click that a long range waits for.
        const auto run = [&] {
            w.announcejob();
            if (w.bt2->isVisible())
                w.bt2->click();
        };
        if (preview) {
            times.seconds = previewTimes(run).shown;
        } else {
            QElapsedTimer t;
            t.start();
            run();
            times.seconds = double(t.nsecsElapsed()) / 1e9;
        }
        if (w.exitStatus() != 0)
            times.seconds = -1;
    }
    setMessageHandler(previous);
    return times;
}

// The job line of a list ('1') or annex A ('2') job of article 32 over the
// declaration, pages `first`..`last`.
inline QByteArray jobLine(char kind, const Declaration &d, int first, int last, bool blank, bool preview)
{
    return printjob::buildline(kind, true, false, first, last, blank, 0, 0, preview, false, d.cmp.toLocal8Bit());
}

} // namespace r56::bench
