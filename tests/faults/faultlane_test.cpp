// One failed system call at a time. Each operation on a declaration's files
// runs in a process of its own with the interposer preloaded, first only
// counting the calls it makes on the files and folders of its run, then once
// for every one of them with that call failing. Each run is judged after the
// fact, by the program's own readers on a copy of the same folders: every
// folder holds its earlier files or the new ones whole (an employer file
// that reads, never an empty or another employer's one), an operation that
// said it succeeded did what the clean run did (what it read is what the
// clean run read), and one that did not told the user so, with no success
// message beside it.
#include "runner.h"

#include "platform/fileset.h"
#include "platform/localpath.h"
#include "platform/presence.h"
#include "shared/pubvar.h"

#include "interchange/exportflow.h"
#include "interchange/importflow.h"
#include "workbench/entryflow.h"

#include "msgrecorder.h"
#include "tempdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define R56_HAS_ASAN 1
#endif
#endif
#ifndef R56_HAS_ASAN
#define R56_HAS_ASAN 0
#endif

using namespace r56;
using r56::test::readFile;
using r56::test::writeFile;

namespace {

struct Message
{
    QString caption;
    QString text;
};

bool says(const QList<Message> &messages, const char *text)
{
    return std::any_of(messages.begin(), messages.end(),
                       [&](const Message &m) { return m.text.contains(QString::fromUtf8(text)); });
}

// Outcomes the lane accepts (each with its reason): the operation ("*" for
// every one), the call
// that failed ("*" for any kind) and the file or folder it was on, and what
// the reason says the user is shown: a text one of the run's messages holds
// or a text its report (what it read) holds. A run that fails this way is
// reported, not counted as a failure; one that lacks what its reason says is
// a failure; an entry that no longer fails is reported too, to be taken out.
struct Known
{
    const char *op;
    const char *call;
    const char *file;
    const char *why;
    const char *message = nullptr;
    const char *report = nullptr;
};
const QString kJobFile = QStringLiteral("printr5r6.ini");
// The calls that put what an operation writes on the disk: one of them
// failing leaves it unwritten, or not surely written, whatever came after.
const QStringList kCommitting{QStringLiteral("write"),     QStringLiteral("pwrite"),   QStringLiteral("writev"),
                              QStringLiteral("fsync"),     QStringLiteral("fdatasync"), QStringLiteral("rename"),
                              QStringLiteral("renameat"),  QStringLiteral("renameat2"), QStringLiteral("link"),
                              QStringLiteral("linkat")};

const char kCheckCompany[] = "accepted: a company file that does not read is told (\"檔案開啟錯誤\") and the check "
                             "goes on without it, as its rule says, with the employer of the first record";
const char kCheckDate[] = "accepted: the report's line of the list file's date says the date could not be read";
// A drive that cannot be looked at is one that is not ready: its fixed text
// names the drive as the user gave it.
const char kNotReady[] = "accepted: a drive that cannot be looked at is told \"磁碟機 A:尚未準備好\", which names the "
                         "drive as the user gave it";
// The lock file's content says which copy holds the declaration; the lock
// itself is the flock, which lives and dies with that copy. Its flush failing
// loses nothing the operation wrote: after a crash the file may name no
// process, and such a file is taken over once old and not flocked.
const char kLockFlush[] = "accepted: the declaration lock's flush is not part of what the operation writes (the lock "
                          "is its flock; a lock file left naming no process is taken over once old)";
// The folder that held the copies of a diskette's earlier set goes once
// they are all dropped; where the system will not remove it, an empty folder
// stays, holding nothing of any set, and the next export that empties a
// diskette makes its copies there and removes it.
const char kEmptyCopies[] = "accepted: the start folder's empty folder of copies stays when its removal fails; it "
                            "holds nothing, and the next export that needs copies removes it";
const Known kKnown[] = {
    {"export-diskette", "rmdir", "start/.r56keep-~", kEmptyCopies, "資料匯出完畢"},
    {"*", "fdatasync", "decl/5012345A.cmp.lck", kLockFlush},
    {"check", "*", "disk/CADA0112.txt", kCheckCompany, "檔案開啟錯誤"},
    {"check", "statx", "disk/R56_0112.txt", kCheckDate, nullptr, "檔案匯出日期:無法讀取"},
    {"export-diskette", "statx", "disk2", kNotReady, "尚未準備好"},
};

// The entry that accepts a run, when the run shows what the entry's reason
// says.
const Known *known(const QString &op, const QString &call, const QString &file, const QList<Message> &messages,
                   const QByteArray &detail)
{
    for (const Known &k : kKnown)
        if ((op == QLatin1String(k.op) || qstrcmp(k.op, "*") == 0) && (call == QLatin1String(k.call) || qstrcmp(k.call, "*") == 0)
            && file == QLatin1String(k.file) && (!k.message || says(messages, k.message))
            && (!k.report || QString::fromUtf8(detail).contains(QString::fromUtf8(k.report))))
            return &k;
    return nullptr;
}

// The interposer: the one built beside this program, or R56_FAULT_LIBRARY.
QString faultLibrary()
{
    const QString given = qEnvironmentVariable("R56_FAULT_LIBRARY");
    return given.isEmpty() ? QStringLiteral(R56_FAULT_LIBRARY_PATH) : given;
}

void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = QDir(from).relativeFilePath(p);
        if (it.fileInfo().isDir()) {
            QDir().mkpath(to + QLatin1Char('/') + rel);
        } else {
            // With its time: an earlier file is judged by it too.
            QFile::copy(p, to + QLatin1Char('/') + rel);
            QFile copy(to + QLatin1Char('/') + rel);
            if (copy.open(QIODevice::ReadWrite))
                copy.setFileTime(it.fileInfo().lastModified(), QFileDevice::FileModificationTime);
        }
    }
}

// One call of an operation: its kind, the file or folder it was on
// (relative to the run's folder, the random parts of temporaries as "~", as
// the interposer names it) and its number among the calls of that kind on
// that file. Files are written on several threads, so a plan names the call
// itself, not its place in the run.
struct Plan
{
    QString call;
    int n = 0;
    QString file;
    bool operator==(const Plan &) const = default;
    QString text() const { return QStringLiteral("%1 #%2 on %3").arg(call).arg(n).arg(file); }
};

struct Run
{
    int status = -1;           // the child's exit status, -1 when it did not end normally
    bool ok = false;           // the operation said it succeeded
    QByteArray detail;         // what a reading operation read, or what was printed
    bool printed = false;      // a printed file is there
    QList<Message> messages;
    Plan plan;                 // the call planned to fail (none in the clean run)
    QList<Plan> calls;         // every call counted, in the order made
    QList<Plan> failed;        // the calls that failed
    int refusedListings = 0;   // listings refused of a folder that cannot be listed
};

struct Op
{
    QString name;
    QStringList folders;       // the run's folders whose files are judged
    QStringList successTexts;  // what it says, or reports, when it succeeded
    std::function<void(const QString &root)> fixture;
    // Folders the operation commits on their own after its main work (the
    // export's date in the employer file): a success may leave them as they
    // were when a message says so.
    QStringList ownSets = {};
    // A folder of the run that can be entered but not listed: the operation
    // is refused in its clean run too, telling why, and changes nothing.
    QString unlisted = {};
};

class Lane
{
public:
    explicit Lane(Op op) : m_op(std::move(op))
    {
        // R56_FAULT_KEEP set: the runs' folders, reports and call logs stay
        // for a look.
        if (qEnvironmentVariableIsSet("R56_FAULT_KEEP")) {
            m_dir.setAutoRemove(false);
            std::cout << "runs kept in " << m_dir.path().toStdString() << "\n";
        }
    }

    // The clean run, then a run for every call it made, that call failing.
    void runAll()
    {
        m_template = m_dir.filePath(QStringLiteral("template"));
        QDir().mkpath(m_template);
        m_op.fixture(m_template);
        // Judged as the readers find them, on a copy: the template itself
        // stays as the fixture left it (a killed save's journal included).
        const QString look = m_dir.filePath(QStringLiteral("template-look"));
        copyTree(m_template, look);
        for (const QString &f : m_op.folders)
            m_before[f] = folderState(look, f);

        m_clean = runOne(0, {});
        for (const QString &f : m_op.folders)
            m_after[f] = folderState(runRoot(0), f);
        judgeClean();
        const QList<Plan> plans = m_clean.calls;

        const int n = int(plans.size());
        std::vector<Run> runs(std::size_t(n) + 1);
        std::atomic<int> next{1};
        const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w)
            pool.emplace_back([&] {
                for (int at = next++; at <= n; at = next++)
                    runs[std::size_t(at)] = runOne(at, plans[at - 1]);
            });
        for (std::thread &t : pool)
            t.join();

        int faults = 0, accepted = 0, asPlanned = 0;
        QStringList knownSeen;
        for (int at = 1; at <= n; ++at) {
            const Run &r = runs[std::size_t(at)];
            if (r.failed == QList<Plan>{r.plan})
                ++asPlanned;
            const QStringList why = judge(r, at);
            if (why.isEmpty())
                continue;
            // A run that did not fail the call it planned is no case of an
            // accepted outcome.
            const Known *k = r.failed == QList<Plan>{r.plan}
                ? known(m_op.name, r.plan.call, r.plan.file, r.messages, r.detail)
                : nullptr;
            if (k) {
                ++accepted;
                knownSeen << knownKey(*k);
                std::cout << "accepted " << m_op.name.toStdString() << " | " << r.plan.text().toStdString() << " | "
                          << k->why << ": " << why.join(QStringLiteral("; ")).toStdString() << "\n";
                continue;
            }
            ++faults;
            std::cout << "FAILED " << m_op.name.toStdString() << " | " << r.plan.text().toStdString() << " | "
                      << why.join(QStringLiteral("; ")).toStdString() << " | messages: "
                      << messagesText(r).toStdString() << "\n";
        }
        for (const Known &k : kKnown)
            if (m_op.name == QLatin1String(k.op) && !knownSeen.contains(knownKey(k)))
                std::cout << "accepted outcome no longer seen (take it out of the list): " << k.op << " "
                          << k.call << " " << k.file << "\n";
        std::cout << "fault lane, " << m_op.name.toStdString() << ": " << n << " runs, one per call of the clean run; "
                  << asPlanned << " failed the call they planned and only it; " << faults << " failed, " << accepted
                  << " accepted with their reason\n";
        if (faults > 0)
            ADD_FAILURE() << m_op.name.toStdString() << ": " << faults << " of " << n
                          << " runs failed (each on a line \"FAILED " << m_op.name.toStdString() << " | ...\" above)";
    }

private:
    QString runRoot(int at) const { return m_dir.filePath(QStringLiteral("run%1").arg(at)); }

    static Plan parsePlan(const QByteArray &line)
    {
        // "<sequence> <call> <n> <file>"; the file may hold blanks.
        const int a = line.indexOf(' ');
        const int b = line.indexOf(' ', a + 1);
        const int c = line.indexOf(' ', b + 1);
        if (a < 0 || b < 0 || c < 0)
            return {};
        return {QString::fromUtf8(line.mid(a + 1, b - a - 1)), line.mid(b + 1, c - b - 1).toInt(),
                QString::fromUtf8(line.mid(c + 1))};
    }

    Run runOne(int at, const Plan &plan)
    {
        const QString root = runRoot(at);
        copyTree(m_template, root);
        const QString report = root + QStringLiteral(".report");
        const QString log = root + QStringLiteral(".log");
        const QString pdf = root + QStringLiteral(".pdf");
        QStringList env;
        for (char **e = environ; *e; ++e) {
            const QString s = QString::fromLocal8Bit(*e);
            if (!s.startsWith(QLatin1String("R56_FAULT")) && !s.startsWith(QLatin1String("LD_PRELOAD="))
                && !s.startsWith(QLatin1String("R56_DRIVE")) && !s.startsWith(QLatin1String("R56_PRINT_PDF=")))
                env << s;
        }
        env << QStringLiteral("LD_PRELOAD=") + faultLibrary() << QStringLiteral("R56_FAULT_DIR=") + root
            << QStringLiteral("R56_FAULT_LOG=") + log << QStringLiteral("R56_FAULT_OP=") + m_op.name
            << QStringLiteral("R56_FAULT_ROOT=") + root << QStringLiteral("R56_FAULT_REPORT=") + report
            << QStringLiteral("R56_DRIVE_A=") + root + QStringLiteral("/disk2")
            << QStringLiteral("R56_PRINT_PDF=") + pdf << QStringLiteral("R56_CLOCK=2025-01-02 10:00:00");
        if (at > 0)
            env << QStringLiteral("R56_FAULT_PLAN=%1 %2 %3").arg(plan.call).arg(plan.n).arg(plan.file);
        if (!m_op.unlisted.isEmpty())
            env << QStringLiteral("R56_FAULT_UNLISTED=") + m_op.unlisted;
        std::vector<QByteArray> envBytes;
        for (const QString &s : env)
            envBytes.push_back(s.toLocal8Bit());
        std::vector<char *> envp;
        for (QByteArray &b : envBytes)
            envp.push_back(b.data());
        envp.push_back(nullptr);
        QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
        char *argv[] = {program.data(), nullptr};
        Run r;
        r.plan = plan;
        pid_t pid = 0;
        if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, envp.data()) != 0)
            return r;
        int wstatus = 0;
        while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        for (const QByteArray &line : readFile(report).split('\n')) {
            const QList<QByteArray> w = line.split(' ');
            if (w.value(0) == "ok")
                r.ok = true;
            else if (w.value(0) == "detail")
                r.detail = QByteArray::fromBase64(w.value(1));
            else if (w.value(0) == "message")
                r.messages.append({QString::fromUtf8(QByteArray::fromBase64(w.value(1))),
                                   QString::fromUtf8(QByteArray::fromBase64(w.value(2)))});
        }
        r.printed = QFile::exists(pdf);
        if (r.printed)
            r.detail += "\npdf:" + pdfText(pdf);
        for (const QByteArray &line : readFile(log).split('\n')) {
            if (line.isEmpty())
                continue;
            if (line.startsWith('x')) {
                ++r.refusedListings;
                continue;
            }
            const bool failed = line.startsWith('!');
            const Plan p = parsePlan(failed ? line.mid(1) : line);
            r.calls << p;
            if (failed)
                r.failed << p;
        }
        return r;
    }

    static QByteArray pdfText(const QString &pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (!p.waitForFinished(60000))
            return "(pdftotext did not finish)";
        return p.readAllStandardOutput();
    }

    // The files of a folder of the run as the program's readers find them,
    // its subfolders' too: what a killed or failed commit left in any of the
    // run's folders settled first (a diskette's old files come back from
    // their copies in the start folder); the dates an employer file holds
    // read as "as before" or "changed"; lock files and the print job left
    // out (a lock is no file of the declaration, the job the hand-over to
    // the print program that the run writes itself). Beside them, each
    // file's time: an earlier file is its earlier self, time and all.
    struct State
    {
        QMap<QString, QByteArray> files;
        QMap<QString, qint64> times;
    };

    State folderState(const QString &root, const QString &folder) const
    {
        State st;
        QMap<QString, QByteArray> &m = st.files;
        const QString dir = root + QLatin1Char('/') + folder;
        if (!QFileInfo::exists(dir))
            return st;
        for (const QString &f : m_op.folders)
            if (QFileInfo::exists(root + QLatin1Char('/') + f) && !platform::recoverfolder(root + QLatin1Char('/') + f)
                && f == folder)
                m.insert(QStringLiteral("(folder)"), "could not be settled");
        QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            const QString n = QDir(dir).relativeFilePath(p);
            if (it.fileInfo().isDir()) {
                m.insert(n + QLatin1Char('/'), "(folder)");
                continue;
            }
            if (n.endsWith(QLatin1String(".lck"), Qt::CaseInsensitive) || n == kJobFile)
                continue;
            QByteArray bytes = readFile(p);
            if (n.endsWith(QLatin1String(".cmp"), Qt::CaseInsensitive)
                || n.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive)) {
                const QByteArray before = readFile(m_template + QLatin1Char('/') + folder + QLatin1Char('/') + n);
                for (int slot = 632; slot < 656 && slot + 8 <= bytes.size(); slot += 8)
                    bytes.replace(slot, 8, before.mid(slot, 8) == bytes.mid(slot, 8) ? "  same  " : "changed ");
            }
            m.insert(n, bytes);
            st.times.insert(n, it.fileInfo().lastModified().toMSecsSinceEpoch());
        }
        // The employer file must read with the program's reader, and be this
        // employer's.
        const QString cmp = dir + QStringLiteral("/5012345A.cmp");
        if (QFileInfo::exists(cmp)) {
            setcmpname(platform::LocalPath(cmp));
            TCmpFile rec;
            if (!readcmp(rec))
                m.insert(QStringLiteral("(employer file)"), "does not read");
            else if (rec.block.compid() != "5012345A")
                m.insert(QStringLiteral("(employer file)"), "employer " + rec.block.compid());
        }
        return st;
    }

    // The earlier files' times that differ in `s`.
    QString timesChanged(const State &s, const QString &folder) const
    {
        QStringList d;
        const QMap<QString, qint64> &before = m_before.value(folder).times;
        for (auto it = s.times.begin(); it != s.times.end(); ++it)
            if (before.contains(it.key()) && before.value(it.key()) != it.value())
                d << it.key() + QStringLiteral(" has another time");
        return d.join(QStringLiteral(", "));
    }

    static QString knownKey(const Known &k)
    {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(QLatin1String(k.call), QLatin1String(k.file), QString::fromUtf8(k.message ? k.message : ""),
                 QString::fromUtf8(k.report ? k.report : ""));
    }

    // A message names what failed when it holds the file's name or the
    // system's reason for the error the call was made to fail with (EIO, or
    // ENOSPC for a write), as the program tells it; in a folder that cannot
    // be listed, the folder's name or the reason of the refused listing.
    bool namesWhatFailed(const Run &r) const
    {
        QStringList names{QFileInfo(r.plan.file).fileName()};
        QStringList reasons{platform::systemerrortext(EIO), platform::systemerrortext(ENOSPC)};
        if (!m_op.unlisted.isEmpty()) {
            names << QFileInfo(m_op.unlisted).fileName();
            reasons << platform::systemerrortext(EACCES);
        }
        for (const Message &m : r.messages) {
            for (const QString &name : names)
                if (!name.isEmpty() && name != QLatin1String(".") && m.text.contains(name, Qt::CaseInsensitive))
                    return true;
            for (const QString &reason : reasons)
                if (m.text.contains(reason))
                    return true;
        }
        return false;
    }

    static QString messagesText(const Run &r)
    {
        QStringList l;
        for (const Message &m : r.messages)
            l << QStringLiteral("[%1] %2").arg(m.caption, QString(m.text).replace(QLatin1String("\r\n"), QLatin1String(" / ")));
        return l.isEmpty() ? QStringLiteral("(none)") : l.join(QLatin1Char(' '));
    }

    static QString difference(const QMap<QString, QByteArray> &a, const QMap<QString, QByteArray> &b)
    {
        QStringList d;
        for (auto it = a.begin(); it != a.end(); ++it)
            if (!b.contains(it.key()))
                d << it.key() + QStringLiteral(" not there before");
            else if (b.value(it.key()) != it.value())
                d << it.key() + QStringLiteral(" differs");
        for (auto it = b.begin(); it != b.end(); ++it)
            if (!a.contains(it.key()))
                d << it.key() + QStringLiteral(" gone");
        return d.join(QStringLiteral(", "));
    }

    // Whether `plan` put some of what the operation writes on the disk (the
    // lock beside a declaration too: a write of it that fails refuses the
    // save); not a set the operation commits on its own after its main work
    // when a message told that it could not.
    bool committing(const Plan &plan, bool toldSomething) const
    {
        if (!kCommitting.contains(plan.call))
            return false;
        const QString folder = plan.file.section(QLatin1Char('/'), 0, 0);
        return !(toldSomething && m_op.ownSets.contains(folder));
    }

    // The texts of the operation's success that a run shows, in a message or
    // in its report.
    QStringList successShown(const Run &r) const
    {
        QStringList shown;
        for (const QString &t : m_op.successTexts)
            if (std::any_of(r.messages.begin(), r.messages.end(), [&](const Message &m) { return m.text.contains(t); })
                || QString::fromUtf8(r.detail).contains(t))
                shown << t;
        return shown;
    }

    // Whether a message tells something other than the operation's success.
    bool told(const Run &r) const
    {
        return std::any_of(r.messages.begin(), r.messages.end(), [&](const Message &m) {
            return !m.text.trimmed().isEmpty()
                && std::none_of(m_op.successTexts.begin(), m_op.successTexts.end(),
                                [&](const QString &t) { return m.text.contains(t); });
        });
    }

    // The file a message puts the system's reason under: the last name of
    // the run's folders (or of the diskette, as the user gave it) before the
    // reason, relative to the run's folder; empty when none.
    static QString namedBeforeReason(const QString &text, const QString &root)
    {
        qsizetype reason = -1;
        for (int e : {EIO, ENOSPC, EACCES}) {
            const QString r = platform::systemerrortext(e).section(QLatin1Char('\r'), 0, 0).section(QLatin1Char('\n'), 0, 0);
            const qsizetype at = text.indexOf(r);
            if (at >= 0 && (reason < 0 || at < reason))
                reason = at;
        }
        if (reason < 0)
            return {};
        const QString before = text.left(reason);
        static const QRegularExpression named(QStringLiteral("(\\S+)"));
        QString found;
        for (const QRegularExpressionMatch &m : named.globalMatch(before)) {
            QString w = m.captured(1);
            const qsizetype local = w.indexOf(root + QLatin1Char('/'));
            const qsizetype drive = w.indexOf(QLatin1String("A:\\"), 0, Qt::CaseInsensitive);
            if (local >= 0)
                found = w.mid(local + root.size() + 1);
            else if (drive >= 0)
                found = QStringLiteral("disk2/") + w.mid(drive + 3).replace(QLatin1Char('\\'), QLatin1Char('/'));
        }
        while (found.endsWith(QLatin1Char('/')))
            found.chop(1);
        return normalised(found);
    }

    // A name of the run as the interposer gives it: the random parts of
    // temporaries as "~".
    static QString normalised(QString name)
    {
        static const QRegularExpression mark(QStringLiteral("(\\.r56[a-z]*-)[A-Za-z0-9]{6}(?=/|$)"));
        static const QRegularExpression copies(QStringLiteral("(\\.r56keep-~/)[A-Za-z0-9]{6}(?=/|$)"));
        return name.replace(mark, QStringLiteral("\\1~")).replace(copies, QStringLiteral("\\1~"));
    }

    // The file a call's name stands for: a temporary's mark and what follows
    // it gone ("decl/5012345A.dta.r56new-~" is "decl/5012345A.dta").
    static QString targetOf(const QString &file)
    {
        static const QRegularExpression mark(QStringLiteral("\\.r56[a-z]*-~$"));
        return QString(file).remove(mark);
    }

    // Whether a message that puts the reason under `named` names the planned
    // call's file: that file (or what its temporary stands for, or a copy of
    // it by its name), the folder it is in, or a file inside it.
    static bool namesPlanned(const QString &named, const Plan &plan)
    {
        const QString target = targetOf(plan.file);
        const QString folder = plan.file.section(QLatin1Char('/'), 0, -2);
        const auto same = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
        return same(named, plan.file) || same(named, target) || same(named, folder)
            || same(QFileInfo(named).fileName(), QFileInfo(target).fileName())
            || named.startsWith(plan.file + QLatin1Char('/'), Qt::CaseInsensitive)
            || named.startsWith(target + QLatin1Char('/'), Qt::CaseInsensitive);
    }

    // The export's messages name the file they are about by a label: one of
    // another file's is no account of this one.
    static QString wrongLabel(const Run &r)
    {
        static const struct { const char *label; const char *prefix; } kLabels[] = {
            {"Company File", "CADA"}, {"Data File", "R56_"}, {"Axa File", "R56A"}};
        const QString name = QFileInfo(targetOf(r.plan.file)).fileName();
        for (const Message &m : r.messages)
            for (const auto &l : kLabels)
                if (m.text.contains(QLatin1String(l.label)) && !name.startsWith(QLatin1String(l.prefix), Qt::CaseInsensitive))
                    return QLatin1String(l.label);
        return {};
    }

    // What makes a refusal sound: told, naming what failed (and no other
    // file in its place), no success shown beside it, nothing printed.
    QStringList judgeRefusal(const Run &r, const QString &root) const
    {
        QStringList why;
        if (!told(r))
            why << QStringLiteral("failed without a message");
        else if (!namesWhatFailed(r))
            why << QStringLiteral("its message names neither the file nor the system's reason");
        if (r.failed == QList<Plan>{r.plan}) {
            for (const Message &m : r.messages) {
                const QString named = namedBeforeReason(m.text, root);
                if (!named.isEmpty() && !namesPlanned(named, r.plan))
                    why << QStringLiteral("its message gives the system's reason under %1, not under the file that failed")
                               .arg(named);
            }
            const QString label = wrongLabel(r);
            if (!label.isEmpty())
                why << QStringLiteral("its message's label \"%1\" names another file than the one that failed").arg(label);
        }
        for (const QString &t : successShown(r))
            why << QStringLiteral("failed, but said \"%1\"").arg(t);
        if (r.printed)
            why << QStringLiteral("failed, but the printed file is there");
        return why;
    }

    // The clean run: the operation done, or, in a folder that cannot be
    // listed, refused as a failed call is, with nothing changed.
    void judgeClean()
    {
        const Run &r = m_clean;
        EXPECT_EQ(r.status, 0) << m_op.name.toStdString() << ": the clean run ended abnormally";
        EXPECT_FALSE(r.calls.isEmpty()) << m_op.name.toStdString() << ": the clean run made no call";
        EXPECT_TRUE(r.failed.isEmpty()) << m_op.name.toStdString() << ": a call failed in the clean run";
        if (m_op.unlisted.isEmpty()) {
            EXPECT_TRUE(r.ok) << m_op.name.toStdString() << ": the clean run failed: " << messagesText(r).toStdString();
            return;
        }
        EXPECT_GT(r.refusedListings, 0) << m_op.name.toStdString() << ": no listing of " << m_op.unlisted.toStdString()
                                        << " was asked for";
        EXPECT_FALSE(r.ok) << m_op.name.toStdString() << ": said it succeeded where " << m_op.unlisted.toStdString()
                           << " cannot be listed";
        const QStringList why = judgeRefusal(r, runRoot(0));
        EXPECT_TRUE(why.isEmpty()) << m_op.name.toStdString() << ": " << why.join(QStringLiteral("; ")).toStdString()
                                   << " | messages: " << messagesText(r).toStdString();
        for (const QString &f : m_op.folders)
            EXPECT_EQ(m_after[f].files, m_before[f].files)
                << m_op.name.toStdString() << ": " << f.toStdString()
                << " changed: " << difference(m_after[f].files, m_before[f].files).toStdString();
    }

    QStringList judge(const Run &r, int at)
    {
        QStringList why;
        if (r.status != 0)
            why << QStringLiteral("the program ended abnormally (%1)").arg(r.status);
        // The planned call, and only it, failed.
        if (!r.failed.contains(r.plan)) {
            const auto made = std::count_if(r.calls.begin(), r.calls.end(), [&](const Plan &p) {
                return p.call == r.plan.call && p.file == r.plan.file;
            });
            why << QStringLiteral("the planned call never failed (%1 such calls made)").arg(made);
        }
        for (const Plan &p : r.failed)
            if (!(p == r.plan))
                why << QStringLiteral("another call failed: %1").arg(p.text());
        if (r.failed.count(r.plan) > 1)
            why << QStringLiteral("the planned call failed more than once");
        bool allNew = true;
        const bool toldSomething = told(r);
        for (const QString &f : m_op.folders) {
            const State s = folderState(runRoot(at), f);
            const bool sameFiles = s.files == m_before[f].files;
            const bool isOld = sameFiles && s.times == m_before[f].times;
            const bool isNew = s.files == m_after[f].files;
            allNew = allNew && (isNew || (isOld && toldSomething && m_op.ownSets.contains(f)));
            if (!isOld && !isNew)
                why << QStringLiteral("%1 holds neither its earlier files nor the new ones (against the earlier: %2)")
                           .arg(f, sameFiles ? timesChanged(s, f) : difference(s.files, m_before[f].files));
        }
        if (r.ok && m_clean.ok) {
            if (r.failed.contains(r.plan) && committing(r.plan, toldSomething))
                why << QStringLiteral("said it succeeded, but the %1 failed").arg(r.plan.text());
            if (!allNew)
                why << QStringLiteral("said it succeeded, but the files are not the new ones");
            if (r.detail != m_clean.detail)
                why << QStringLiteral("said it succeeded, but what it read or printed differs from the clean run");
        } else if (r.ok) {
            why << QStringLiteral("said it succeeded where the clean run was refused");
        } else {
            why << judgeRefusal(r, runRoot(at));
        }
        return why;
    }

    Op m_op;
    QTemporaryDir m_dir;
    QString m_template;
    Run m_clean;
    QMap<QString, State> m_before, m_after;
};

// ------------------------------------------------------------------ fixtures

QString source(const char *name)
{
    return qEnvironmentVariable("R56_SOURCE_DIR") + QStringLiteral("/data/sample/") + QLatin1String(name);
}

void authorityDisk(const QString &dir)
{
    QDir().mkpath(dir);
    for (const char *n : {"CADA0112.txt", "R56_0112.txt", "R56A0112.txt"})
        ASSERT_TRUE(QFile::copy(source(n), dir + QLatin1Char('/') + QLatin1String(n)));
}

void diskOnly(const QString &root)
{
    authorityDisk(root + QStringLiteral("/disk"));
}

// The authority's diskette in `root`/disk imported into `root`/decl.
void imported(const QString &root)
{
    test::MessageRecorder quiet;
    authorityDisk(root + QStringLiteral("/disk"));
    QDir().mkpath(root + QStringLiteral("/decl"));
    dm56.staff.emptyTable();
    dm56.sub.emptyTable();
    importflow::ImportFlow flow;
    flow.setItemCodes(faults::itemCodes());
    bool old = false;
    flow.setOldLayoutFlag(&old);
    ASSERT_EQ(flow.read(platform::LocalPath(root + QStringLiteral("/disk/R56_0112.txt"))),
              importflow::ImportFlow::ReadResult::Imported);
    ASSERT_TRUE(flow.confirmannex());
    ASSERT_EQ(flow.save(platform::LocalPath(root + QStringLiteral("/decl/5012345A.cmp"))),
              importflow::ImportFlow::SaveResult::Saved);
    // The annex tables named in another letter case than the program asks
    // for ("5012345A.axa"), as another system may have left them: every
    // look for them lists the folder.
    for (const char *ext : {"axa", "axc"}) {
        const QString asked = root + QStringLiteral("/decl/5012345A.") + QLatin1String(ext);
        const QString other = root + QStringLiteral("/decl/5012345A.") + QString::fromLatin1(ext).toUpper();
        if (QFileInfo::exists(asked)) {
            ASSERT_TRUE(QFile::rename(asked, other)) << asked.toStdString();
        }
    }
}

// The declaration changed by the user and saved.
void edited(const QString &root)
{
    test::MessageRecorder quiet;
    ASSERT_TRUE(faults::opendeclaration(root + QStringLiteral("/decl/5012345A.cmp")));
    faults::changeFirstWorker();
    ASSERT_TRUE(entryflow::savetables(dm56, cmpfile, 45000.25).ok());
}

// An earlier export of the changed declaration on `target` (and its files in
// the start folder), then the declaration as imported again: the export
// under test replaces a set that differs from its own.
void exportedBefore(const QString &root, const QString &target)
{
    imported(root);
    edited(root);
    {
        test::MessageRecorder quiet;
        startdir = root + QStringLiteral("/start");
        QDir().mkpath(startdir);
        QDir().mkpath(root + QLatin1Char('/') + target);
        ASSERT_TRUE(faults::opendeclaration(root + QStringLiteral("/decl/5012345A.cmp")));
        ExportFlow flow;
        flow.setOverwriteAsk([](ExportTargets &) { return int(answer::No); });
        ASSERT_TRUE(flow.writeexportfiles());
        flow.btexportClick(platform::LocalPath(root + QLatin1Char('/') + target));
        ASSERT_FALSE(flow.aborted());
    }
    QDir(root + QStringLiteral("/disk")).removeRecursively();
    imported(root);
}

// The declaration changed and its save killed once every new table has been
// written and the journal says so, before the first rename: the folder holds
// the earlier files and the new ones, and only the journal says which set
// stands. An open that reads the folder without settling it first reads the
// earlier tables as if they were the declaration.
void killedSave(const QString &root)
{
    imported(root);
    test::MessageRecorder quiet;
    ASSERT_TRUE(faults::opendeclaration(root + QStringLiteral("/decl/5012345A.cmp")));
    faults::changeFirstWorker();
    platform::FileSet::setHook([](platform::FileSet::Step step, int) {
        if (step == platform::FileSet::Step::Renamed)
            throw platform::FileSet::Killed{};
    });
    bool killed = false;
    try {
        entryflow::savetables(dm56, cmpfile, 45000.25);
    } catch (const platform::FileSet::Killed &) {
        killed = true;
    }
    platform::FileSet::setHook({});
    ASSERT_TRUE(killed);
}

const QStringList kSaved{QStringLiteral("資料已儲存")};
const QStringList kExported{QStringLiteral("資料匯出完畢")};
const QStringList kChecked{QStringLiteral("資料檢查完畢")};
const QStringList kEntrySaved{QStringLiteral("資料儲存完成")};

Op operation(const QString &name)
{
    if (name == QLatin1String("open"))
        return {name, {QStringLiteral("decl")}, {}, imported};
    // The operation in its first folder made one that can be entered but
    // not listed.
    if (name.endsWith(QLatin1String("-unlisted"))) {
        Op op = operation(name.chopped(int(qstrlen("-unlisted"))));
        op.name = name;
        op.unlisted = op.folders.first();
        return op;
    }
    if (name == QLatin1String("open-after-kill"))
        return {name, {QStringLiteral("decl")}, {}, killedSave};
    if (name == QLatin1String("import-read"))
        return {name, {QStringLiteral("disk")}, {}, diskOnly};
    if (name == QLatin1String("import-save"))
        return {name, {QStringLiteral("decl"), QStringLiteral("disk")}, kSaved, [](const QString &root) {
                    imported(root);
                    edited(root);
                }};
    if (name == QLatin1String("export-folder"))
        return {name, {QStringLiteral("decl"), QStringLiteral("start"), QStringLiteral("target")}, kExported,
                [](const QString &root) { exportedBefore(root, QStringLiteral("target")); }, {QStringLiteral("decl")}};
    if (name == QLatin1String("export-diskette"))
        return {name, {QStringLiteral("decl"), QStringLiteral("start"), QStringLiteral("disk2")}, kExported,
                [](const QString &root) { exportedBefore(root, QStringLiteral("disk2")); }, {QStringLiteral("decl")}};
    if (name == QLatin1String("check"))
        return {name, {QStringLiteral("disk")}, kChecked, diskOnly};
    if (name == QLatin1String("entry-save"))
        return {name, {QStringLiteral("decl")}, kEntrySaved, imported};
    // The print programs: the job file is written beside the program by the
    // run itself (it names the run's employer file).
    return {name, {QStringLiteral("decl")}, {}, imported};
}

class FaultLane : public ::testing::TestWithParam<const char *>
{
};

} // namespace

TEST_P(FaultLane, EveryCallFailingOnceLeavesWholeFilesAndSaysSo)
{
#if defined(__SANITIZE_ADDRESS__) || R56_HAS_ASAN
    constexpr bool sanitized = true;
#else
    constexpr bool sanitized = false;
#endif
    if (sanitized)
        GTEST_SKIP() << "runs in the normal build: a preloaded library cannot come before the sanitizer's runtime";
    ASSERT_TRUE(QFileInfo::exists(faultLibrary())) << faultLibrary().toStdString();
    const QString savedStart = startdir;
    Lane lane(operation(QString::fromLatin1(GetParam())));
    lane.runAll();
    startdir = savedStart;
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultLane,
                         ::testing::Values("open", "open-unlisted", "open-after-kill", "import-read", "import-save",
                                           "export-folder", "export-diskette", "check", "check-unlisted", "entry-save",
                                           "print-summary", "print-summary-unlisted", "print-list"),
                         [](const auto &info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("R56_FAULT_OP"))
        return r56::faults::runOperation(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
