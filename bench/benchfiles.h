#pragma once
// What the benchmarks of the flows share: writing the files a flow reads,
// one set of files a size, and the floor's reading of files whole, split
// into lines.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include "shared/showmsg.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

namespace r56::bench {

// Messages answered without a window: questions with yes, the rest with
// their default.
class Silent : public MessageHandler
{
public:
    int showMessage(const QString &, const QString &, int kind) override
    {
        return kind == mkYesNo ? 1 : defaultAnswer(kind);
    }
    void closeMessage() override {}
    int messageBox(const QString &, const QString &, int) override { return idOk; }
};

// Writes `bytes` to `path`; a benchmark without its files cannot run.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
}

// The one `T` made for size `n` (its files written once for all runs).
template<typename T>
T &perSize(int n)
{
    static std::map<int, std::unique_ptr<T>> all;
    std::unique_ptr<T> &t = all[n];
    if (!t)
        t = std::make_unique<T>(n);
    return *t;
}

// Each file read whole and split into its lines, nothing more: the pieces
// counted (a file ending with its line end leaves one empty piece after its
// last line); -1 when a file cannot be opened.
inline qsizetype readAndSplit(std::initializer_list<QString> paths)
{
    qsizetype n = 0;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> lines = file.readAll().split('\n');
        n += lines.size();
        benchmark::DoNotOptimize(lines.constData());
    }
    return n;
}

// `bytes` written to a new file at `path` and flushed to the disk: the floor
// of whatever writes files. False when a step fails.
inline bool writeAndFlush(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush()
        && ::fsync(f.handle()) == 0;
}

// Times a flow against its floor in the same run, both in wall time: each
// iteration runs `floor` then `work` (each returns null, or what went wrong).
// The benchmark's time is the work's (register it with UseManualTime());
// the counters give the floor's time ("floor_ms"), the work's over the
// floor's ("x_floor") and, when the same `key` ran at half the size earlier
// in this process, how much the work's time grew for the doubling
// ("x_doubling").
template<typename Work, typename Floor>
void againstFloor(benchmark::State &state, const std::string &key, int size, Work &&work, Floor &&floor)
{
    using clock = std::chrono::steady_clock;
    double workTotal = 0, floorTotal = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        if (const char *error = floor()) {
            state.SkipWithError(error);
            return;
        }
        const auto t1 = clock::now();
        if (const char *error = work()) {
            state.SkipWithError(error);
            return;
        }
        const auto t2 = clock::now();
        const double w = std::chrono::duration<double>(t2 - t1).count();
        workTotal += w;
        floorTotal += std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(w);
    }
    const double n = double(state.iterations());
    state.counters["floor_ms"] = floorTotal / n * 1e3;
    state.counters["x_floor"] = workTotal / floorTotal;
    static std::map<std::string, std::map<int, double>> perSizeTimes;
    std::map<int, double> &times = perSizeTimes[key];
    times[size] = workTotal / n;
    if (const auto half = times.find(size / 2); half != times.end() && size % 2 == 0)
        state.counters["x_doubling"] = times[size] / half->second;
}

} // namespace r56::bench
