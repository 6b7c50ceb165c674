// Saving and loading a large declaration: 50,000 workers and some 150,000
// annex A rows (the authority's kind, imported), through the data module's
// own routines and real files. Throughputs from wall time.
#include "authority.h"
#include "benchfiles.h"
#include "shared/r5r6data.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace r56;

namespace {

constexpr int kWorkers = 50000;

// The authority's kind of declaration (bench/authority.h), imported.
void fill(Tdm56 &dm)
{
    static QTemporaryDir dir;
    static const bench::AuthoritySet set = bench::writeAuthorityFiles(dir.path(), kWorkers, 33);
    TCmpFile rec;
    bench::importDeclaration(set, QString(), dm, rec);
}

std::int64_t fileBytes(const QString &base)
{
    return QFileInfo(base + "dta").size() + QFileInfo(base + "axa").size();
}

// Against its floor in the same iteration: the bytes of the two files
// written to new files and flushed to the disk.
void BM_SaveTables(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("decl.");
    Tdm56 dm;
    fill(dm);
    if (!dm.savestaff(base + "dta", false) || !dm.savesub(base + "axa", false)) {
        state.SkipWithError("save failed");
        return;
    }
    QByteArray staff, sub;
    {
        QFile a(base + "dta"), b(base + "axa");
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) {
            state.SkipWithError("read");
            return;
        }
        staff = a.readAll();
        sub = b.readAll();
    }
    bench::againstFloor(
        state, "save", kWorkers,
        [&] { return dm.savestaff(base + "dta", false) && dm.savesub(base + "axa", false) ? nullptr : "save failed"; },
        [&] {
            return bench::writeAndFlush(dir.filePath("floor.dta"), staff)
                    && bench::writeAndFlush(dir.filePath("floor.axa"), sub)
                ? nullptr
                : "write";
        });
    state.SetBytesProcessed(state.iterations() * fileBytes(base));
}
BENCHMARK(BM_SaveTables)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LoadTables(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("decl.");
    {
        Tdm56 dm;
        fill(dm);
        dm.savestaff(base + "dta", false);
        dm.savesub(base + "axa", false);
    }
    Tdm56 dm;
    for (auto _ : state) {
        if (!dm.loadstaff(base + "dta") || !dm.loadsub(base + "axa", false))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(dm.sub.recordCount()); // includes the "cntb" order
    }
    state.SetBytesProcessed(state.iterations() * fileBytes(base));
}
BENCHMARK(BM_LoadTables)->Unit(benchmark::kMillisecond)->UseRealTime();

// Appending from list records as the import does: a key search and an
// append per worker, in an order unlike the key's.
void BM_AddStaffLines(benchmark::State &state)
{
    const int n = int(state.range(0));
    QList<QByteArray> lines;
    for (int i = 0; i < n; ++i) {
        QByteArray l = "00000001200432" + QByteArray::number(10000000 + (i * 7919) % n);
        l += QByteArray(174 - l.size(), '0');
        lines.append(l);
    }
    for (auto _ : state) {
        Tdm56 dm;
        for (const QByteArray &l : lines)
            dm.addstaffline(l);
        benchmark::DoNotOptimize(dm.staff.recordCount());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_AddStaffLines)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

// The data-entry window's order of 100,000 workers, "art;nmp;cntb", made
// anew (as after a page of names was changed): the order of names against a
// floor of the same rows sorted by their bytes in one plain stable sort.
void BM_OrderByName(benchmark::State &state)
{
    constexpr int kMany = 100000;
    const char *given[] = {"CHAN TAI MAN", "chan tai man", "D'SOUZA", "DA SILVA", "de IAO", "LEE-CHAN", "NG, LAM",
                           "O'NEILL", "WONG SIU MING"};
    Tdm56 dm;
    struct Plain
    {
        int art;
        QByteArray nmp, cntb;
    };
    std::vector<Plain> plain;
    for (int i = 0; i < kMany; ++i) {
        const QByteArray cntb = QByteArray::number(10000000 + (std::int64_t(i) * 7919) % kMany);
        const QByteArray nmp = QByteArray(given[i % 9]) + ' ' + QByteArray::number((std::int64_t(i) * 104729) % 5000);
        const int art = i % 3 ? 32 : 36;
        dm.staff.append();
        dm.staff.setInteger(staffcol::art, art);
        dm.staff.setString(staffcol::cntb, cntb);
        dm.staff.setString(staffcol::nmp, nmp);
        dm.staff.post();
        plain.push_back({art, nmp, cntb});
    }
    double floorMs = 0;
    for (auto _ : state) {
        dm.staff.setIndexFieldNames(QStringLiteral("cntb"));
        dm.staff.first();
        dm.staff.setIndexFieldNames(QStringLiteral("art;nmp;cntb"));
        dm.staff.first();
        benchmark::DoNotOptimize(dm.staff.recNo());
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        std::vector<int> ids(plain.size());
        std::iota(ids.begin(), ids.end(), 0);
        std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
            const Plain &x = plain[std::size_t(a)], &y = plain[std::size_t(b)];
            if (x.art != y.art)
                return x.art < y.art;
            const int c = x.nmp.compare(y.nmp);
            return c != 0 ? c < 0 : x.cntb < y.cntb;
        });
        benchmark::DoNotOptimize(ids.data());
        floorMs += double(t.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["floor_ms"] = floorMs / double(state.iterations());
}
BENCHMARK(BM_OrderByName)->Unit(benchmark::kMillisecond)->UseRealTime();
