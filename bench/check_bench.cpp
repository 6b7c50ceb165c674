// The check of the authority's kind of files (bench/authority.h) of 25,000,
// 50,000 and 100,000 workers with three annex A lines each on average,
// against the plain floor in the same run: reading the same files whole and
// splitting them into lines, nothing more. The check runs every rule over
// every line, fills the tables, computes both control codes and the totals;
// it should stay within a few times the floor at every size ("x_floor") and
// grow as the floor grows ("x_doubling"). Wall time: the check spreads its
// lines over the cores.
#include "authority.h"
#include "benchfiles.h"
#include "interchange/checkflow.h"
#include "interchange/exchange.h"
#include "interchange/uchkr5r6.h"
#include "shared/r5r6data.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace r56;

namespace {

struct Files
{
    QTemporaryDir dir;
    bench::AuthoritySet set;

    mutable bool looked = false; // at the check's report

    explicit Files(int n) : set(bench::writeAuthorityFiles(dir.path(), n, 33)) {}

    // The floor: each file the check reads, read whole and split into lines.
    const char *readAndSplit() const
    {
        // The company file has four lines; each file ends with its line end.
        const qsizetype n = bench::readAndSplit({set.company, set.list, set.annex});
        return n == (4 + 1) + (set.workers + 1) + (set.items + 1) ? nullptr : "lines";
    }
};

Files &files(int n)
{
    return bench::perSize<Files>(n);
}

void BM_ReadAndSplit(benchmark::State &state)
{
    const Files &f = files(int(state.range(0)));
    for (auto _ : state)
        if (const char *error = f.readAndSplit())
            state.SkipWithError(error);
    state.counters["workers"] = f.set.workers;
}

// The record rules alone over the same lines (read beforehand): the part of
// the check that is the rules' own work, one line after the other.
void BM_RulesOnly(benchmark::State &state)
{
    const Files &f = files(int(state.range(0)));
    const ExchangeFile list = readexchangefile(f.set.list, RecordKind::List);
    const ExchangeFile annex = readexchangefile(f.set.annex, RecordKind::Annex);
    TCmpFile emp;
    emp.block.setCompid(f.set.compid);
    emp.block.setEano(f.set.year);
    emp.block.setPeriodpair("01120000");
    emp.firsthalf = 1;
    bool old = false;
    RuleContext ctx;
    ctx.employer = &emp;
    ctx.oldlayout = &old;
    ctx.namebox = false;
    ctx.itemcodes = f.set.itemcodes;
    for (auto _ : state) {
        int bad = 0;
        for (const ExchangeLine &l : annex.records) {
            std::uint32_t set = 0;
            bad += checkannexrecord(l.bytes, set, 'A', ctx) ? 0 : 1;
        }
        for (const ExchangeLine &l : list.records) {
            std::uint32_t set = 0;
            bad += checklistrecord(l.bytes, set, ctx) ? 0 : 1;
        }
        if (bad != 0)
            state.SkipWithError("a record was refused");
    }
    state.counters["workers"] = f.set.workers;
}

// Each check into the same data module, as the program checks into its one,
// against the floor of the same iteration.
void BM_Check(benchmark::State &state)
{
    const Files &f = files(int(state.range(0)));
    Tdm56 dm;
    bench::againstFloor(
        state, "check", f.set.workers,
        [&]() -> const char * {
            TCmpFile emp;
            checkflow::Options o;
            o.itemcodes = f.set.itemcodes;
            o.namebox = false;
            checkflow::Checker c(dm, emp, o);
            const checkflow::Outcome out = c.check(f.set.list);
            if (out.end != checkflow::End::Completed || dm.staff.recordCount() != f.set.workers
                || dm.sub.recordCount() != f.set.items)
                return "the check did not complete";
            // The files are sound: no record is listed (only the first
            // iteration of a size looks, the rest do as the user waits).
            if (!f.looked) {
                f.looked = true;
                for (const QString &l : c.report().plainLines())
                    if (l.startsWith(QLatin1String("Line:")) || l.contains(QLatin1String("重複")))
                        return "the check lists faults in the files";
            }
            benchmark::DoNotOptimize(c.report().count());
            return nullptr;
        },
        [&] { return f.readAndSplit(); });
    state.counters["workers"] = f.set.workers;
    state.counters["items"] = double(f.set.items);
}

} // namespace

BENCHMARK(BM_ReadAndSplit)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RulesOnly)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Check)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();
