// The import of a large authority diskette (bench/authority.h): 50,000
// workers with some 150,000 annex A items (validation, tables, save), beside the time it takes merely
// to read the same files and split them into lines. Both are measured in wall
// time: the import spreads its line checks and its table writes over the
// machine's cores. The read command through the import window (offscreen,
// its progress bar shown) beside the same read without a window shows what
// the window's progress costs.
#include "authority.h"
#include "benchfiles.h"
#include "interchange/exchange.h"
#include "interchange/import.h"
#include "interchange/importflow.h"
#include "components/tooledit.h"
#include "shared/showmsg.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace r56;

namespace {

constexpr int kWorkers = 50000;

using bench::Silent;

struct Files
{
    QTemporaryDir dir;
    bench::AuthoritySet set;
    QString list;

    Files() : set(bench::writeAuthorityFiles(dir.path(), kWorkers, 33)), list(set.list) {}

    // The floor: each file the import reads, read whole and split into lines.
    const char *readAndSplit() const
    {
        // The company file has four lines; each file ends with its line end.
        const qsizetype n = bench::readAndSplit({set.company, set.list, set.annex});
        return n == (4 + 1) + (kWorkers + 1) + (set.items + 1) ? nullptr : "lines";
    }
};

Files &files()
{
    static Files f;
    return f;
}

void BM_ReadAndSplit(benchmark::State &state)
{
    Files &f = files();
    for (auto _ : state)
        if (const char *error = f.readAndSplit())
            state.SkipWithError(error);
}

// The read command of a new import flow over `dm`: null when the files
// were imported, else what stopped it.
const char *importRead(Tdm56 &dm, TCmpFile &rec, bool &old, const QString &list,
                       std::unique_ptr<importflow::ImportFlow> &flow)
{
    flow = std::make_unique<importflow::ImportFlow>(dm, rec);
    flow->setOldLayoutFlag(&old);
    flow->setItemCodes(files().set.itemcodes);
    return flow->read(list) == importflow::ImportFlow::ReadResult::Imported ? nullptr : "refused";
}

// One import as the window runs it: read, the annex sums' question, save.
// Null when it went through, else what stopped it.
const char *importAndSave(Tdm56 &dm, bool &old, const QString &list, const QString &cmp)
{
    TCmpFile rec;
    std::unique_ptr<importflow::ImportFlow> flow;
    if (const char *error = importRead(dm, rec, old, list, flow))
        return error;
    if (!flow->confirmannex() || !flow->accepted())
        return "sums";
    if (flow->save(cmp) != importflow::ImportFlow::SaveResult::Saved)
        return "save";
    return nullptr;
}

// `once` run an iteration at a time over one data module, messages
// silenced; the first error it gives ends the benchmark.
void importEach(benchmark::State &state, const std::function<const char *(Tdm56 &, bool &)> &once)
{
    Silent silent;
    MessageHandler *previous = setMessageHandler(&silent);
    Tdm56 dm;
    bool old = false;
    for (auto _ : state) {
        if (const char *error = once(dm, old)) {
            state.SkipWithError(error);
            break;
        }
    }
    state.counters["workers"] = dm.staff.recordCount();
    state.counters["items"] = dm.sub.recordCount();
    setMessageHandler(previous);
}

// Saved over the declaration of the iteration before (after the first).
void BM_ImportAndSave(benchmark::State &state)
{
    Files &f = files();
    importEach(state, [&](Tdm56 &dm, bool &old) { return importAndSave(dm, old, f.list, f.dir.filePath("decl.cmp")); });
}

// The same import saved as a new declaration each time: no earlier table
// files to move aside and remove (freeing their blocks is a good part of
// the save above).
void BM_ImportAndSaveNew(benchmark::State &state)
{
    Files &f = files();
    int n = 0;
    importEach(state, [&](Tdm56 &dm, bool &old) {
        state.PauseTiming();
        const QString folder = f.dir.filePath(QStringLiteral("new%1").arg(n++));
        QDir().mkpath(folder);
        state.ResumeTiming();
        const char *error = importAndSave(dm, old, f.list, folder + QStringLiteral("/decl.cmp"));
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
        return error;
    });
}

// The read command alone, without a window, against the floor of the same
// iteration ("x_floor").
void BM_ImportRead(benchmark::State &state)
{
    Files &f = files();
    Silent silent;
    MessageHandler *previous = setMessageHandler(&silent);
    Tdm56 dm;
    bool old = false;
    bench::againstFloor(
        state, "import", kWorkers,
        [&] {
            TCmpFile rec;
            std::unique_ptr<importflow::ImportFlow> flow;
            return importRead(dm, rec, old, f.list, flow);
        },
        [&] { return f.readAndSplit(); });
    state.counters["workers"] = dm.staff.recordCount();
    state.counters["items"] = dm.sub.recordCount();
    setMessageHandler(previous);
}

// The same read through the import window, shown (offscreen) with its
// progress bar.
void BM_ImportWindowRead(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "import_bench";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    Files &f = files();
    Silent silent;
    MessageHandler *previous = setMessageHandler(&silent);
    Tfimport window;
    window.flow().setItemCodes(f.set.itemcodes);
    window.edtxt->setText(f.list);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        window.btclearClick(false);
        state.ResumeTiming();
        window.btreadClick();
        if (!window.flow().readDone()) {
            state.SkipWithError("refused");
            break;
        }
    }
    setMessageHandler(previous);
}

} // namespace

BENCHMARK(BM_ImportRead)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ImportWindowRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndSplit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportAndSaveNew)->Unit(benchmark::kMillisecond)->UseRealTime();
