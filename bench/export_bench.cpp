// The export's preparation (`writeexportfiles`: every worker's annex checks,
// the list and annex lines, the files in the start directory) of 12,500,
// 25,000 and 50,000 workers with three annex A items each on average (the
// authority's kind of declaration, bench/authority.h), against its floor:
// reading the three files it writes and splitting them into lines, then
// writing the same bytes to new files and flushing each to the disk. The
// ratio of the two at each size shows the preparation stays a small
// multiple of the floor and grows no faster than it. Wall time: the files
// go through the disk.
#include "authority.h"
#include "benchfiles.h"
#include "interchange/exportflow.h"
#include "shared/pubvar.h"
#include "shared/r5r6data.h"
#include "shared/showmsg.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>


using namespace r56;

namespace {

class Silent : public MessageHandler
{
public:
    int showMessage(const QString &, const QString &text, int kind) override
    {
        last = text;
        return defaultAnswer(kind);
    }
    QString last;
    void closeMessage() override {}
    int messageBox(const QString &, const QString &, int) override { return idOk; }
};

// A declaration of `workers` workers imported from the authority's kind of
// files (bench/authority.h) into the program's tables and employer record,
// with a start directory of its own.
struct Declaration
{
    QTemporaryDir dir;
    int workers = 0;

    explicit Declaration(int n) : workers(n)
    {
        QDir(dir.path()).mkdir(QStringLiteral("in"));
        const bench::AuthoritySet set = bench::writeAuthorityFiles(dir.filePath(QStringLiteral("in")), n, 33);
        bench::importDeclaration(set, QString());
        startdir = dir.path();
        cmpname = dir.filePath(QStringLiteral("emp.cmp"));
    }
    ~Declaration()
    {
        dm56.staff.emptyTable();
        dm56.sub.emptyTable();
    }
    QStringList written() const
    {
        return {dir.filePath("CADA0112.txt"), dir.filePath("R56_0112.txt"), dir.filePath("R56A0112.txt")};
    }
};

// The preparation against its floor in the same iteration: the files it
// writes, read whole and split into lines; then the same bytes written to
// new files, each flushed to the disk.
void BM_WriteExportFiles(benchmark::State &state)
{
    Silent silent;
    MessageHandler *previous = setMessageHandler(&silent);
    Declaration d(int(state.range(0)));
    QTemporaryDir out;
    std::string error;
    const auto prepare = [&]() -> const char * {
        ExportFlow flow;
        if (flow.writeexportfiles())
            return nullptr;
        error = silent.last.toStdString();
        return error.c_str();
    };
    if (const char *e = prepare()) {
        state.SkipWithError(e);
        setMessageHandler(previous);
        return;
    }
    bench::againstFloor(state, "export", d.workers, prepare, [&]() -> const char * {
        qsizetype n = 0;
        int k = 0;
        for (const QString &path : d.written()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return "open";
            const QByteArray bytes = file.readAll();
            const QList<QByteArray> lines = bytes.split('\n');
            n += lines.size();
            benchmark::DoNotOptimize(lines.constData());
            if (!bench::writeAndFlush(out.filePath(QString::number(k++)), bytes))
                return "write";
        }
        return n < d.workers ? "lines" : nullptr;
    });
    state.counters["workers"] = d.workers;
    setMessageHandler(previous);
}

} // namespace

BENCHMARK(BM_WriteExportFiles)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime();
