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

// Outcomes the lane accepts (each with its reason): the operation, the call
// that failed ("*" for any) and the file or folder it was on, and, where one
// call gives two outcomes, a text one of the run's messages holds. A run that
// fails this way is reported, not counted as a failure; an entry that no
// longer fails is reported too, to be taken out.
struct Known
{
    const char *op;
    const char *call;
    const char *file;
    const char *why;
    const char *message = nullptr;
};
const QString kJobFile = QStringLiteral("printr5r6.ini");

const char kCheckCompany[] = "accepted: a company file that does not read is told (\"檔案開啟錯誤\") and the check "
                             "goes on without it, as its rule says, with the employer of the first record";
const char kCheckDate[] = "accepted: the report's line of the list file's date says the date could not be read";
// A drive that cannot be looked at is one that is not ready: its fixed text
// names the drive as the user gave it.
const char kNotReady[] = "accepted: a drive that cannot be looked at is told \"磁碟機 A:尚未準備好\", which names the "
                         "drive as the user gave it";
const Known kKnown[] = {
    {"check", "*", "disk/CADA0112.txt", kCheckCompany},
    {"check", "statx", "disk/R56_0112.txt", kCheckDate},
    {"export-diskette", "statx", "disk2", kNotReady, "尚未準備好"},
};

const Known *known(const QString &op, const QString &call, const QString &file, const QList<Message> &messages)
{
    for (const Known &k : kKnown)
        if (op == QLatin1String(k.op) && (call == QLatin1String(k.call) || qstrcmp(k.call, "*") == 0)
            && file == QLatin1String(k.file) && (!k.message || says(messages, k.message)))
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
        if (it.fileInfo().isDir())
            QDir().mkpath(to + QLatin1Char('/') + rel);
        else
            QFile::copy(p, to + QLatin1Char('/') + rel);
    }
}

struct Run
{
    int status = -1;           // the child's exit status, -1 when it did not end normally
    bool ok = false;           // the operation said it succeeded
    QByteArray detail;         // what a reading operation read
    QList<Message> messages;
    int calls = 0;             // calls counted
    QString call;              // the call that failed ("" in the clean run)
    QString file;              // and the file or folder it was on (relative to the run)
};

struct Op
{
    QString name;
    QStringList folders;       // the run's folders whose files are judged
    QStringList successTexts;  // what it says when it succeeded
    std::function<void(const QString &root)> fixture;
    // Folders the operation commits on their own after its main work (the
    // export's date in the employer file): a success may leave them as they
    // were when a message says so.
    QStringList ownSets = {};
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

    // The clean run and a run for every call; returns the number of calls.
    int runAll()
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

        m_clean = runOne(0);
        EXPECT_EQ(m_clean.status, 0) << "the clean run ended abnormally";
        EXPECT_TRUE(m_clean.ok) << "the clean run failed: " << messagesText(m_clean).toStdString();
        EXPECT_GT(m_clean.calls, 0);
        for (const QString &f : m_op.folders)
            m_after[f] = folderState(runRoot(0), f);

        const int n = m_clean.calls;
        std::vector<Run> runs(n + 1);
        std::atomic<int> next{1};
        const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w)
            pool.emplace_back([&] {
                for (int at = next++; at <= n; at = next++)
                    runs[at] = runOne(at);
            });
        for (std::thread &t : pool)
            t.join();

        int faults = 0, expected = 0, unnamed = 0;
        QStringList knownSeen;
        for (int at = 1; at <= n; ++at) {
            const Run &r = runs[at];
            if (!r.ok && !r.messages.isEmpty() && !namesWhatFailed(r))
                ++unnamed;
            const QStringList why = judge(r, at);
            if (why.isEmpty())
                continue;
            if (const Known *k = known(m_op.name, r.call, r.file, r.messages)) {
                ++expected;
                knownSeen << knownKey(*k);
                std::cout << "accepted, " << m_op.name.toStdString() << " call " << at << " "
                          << r.call.toStdString() << " " << r.file.toStdString() << " (" << k->why << "): "
                          << why.join(QStringLiteral("; ")).toStdString() << "\n";
                continue;
            }
            ++faults;
            ADD_FAILURE() << m_op.name.toStdString() << ", call " << at << " of " << n << " failing ("
                          << r.call.toStdString() << " on " << r.file.toStdString()
                          << "): " << why.join(QStringLiteral("; ")).toStdString()
                          << "\n  messages: " << messagesText(r).toStdString();
        }
        for (const Known &k : kKnown)
            if (m_op.name == QLatin1String(k.op) && !knownSeen.contains(knownKey(k)))
                std::cout << "accepted outcome no longer seen (take it out of the list): " << k.op << " "
                          << k.call << " " << k.file << "\n";
        std::cout << "fault lane, " << m_op.name.toStdString() << ": " << n << " calls tried, one at a time; "
                  << faults << " failed, " << expected << " known; " << unnamed
                  << " refusals whose message names neither the file nor the reason (each one failed or known)\n";
        return n;
    }

private:
    QString runRoot(int at) const { return m_dir.filePath(QStringLiteral("run%1").arg(at)); }

    Run runOne(int at)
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
        env << QStringLiteral("LD_PRELOAD=") + faultLibrary()
            << QStringLiteral("R56_FAULT_DIR=") + root << QStringLiteral("R56_FAULT_AT=%1").arg(at)
            << QStringLiteral("R56_FAULT_LOG=") + log << QStringLiteral("R56_FAULT_OP=") + m_op.name
            << QStringLiteral("R56_FAULT_ROOT=") + root << QStringLiteral("R56_FAULT_REPORT=") + report
            << QStringLiteral("R56_DRIVE_A=") + root + QStringLiteral("/disk2")
            << QStringLiteral("R56_PRINT_PDF=") + pdf << QStringLiteral("R56_CLOCK=2025-01-02 10:00:00");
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
        if (QFile::exists(pdf))
            r.detail += "\npdf:" + pdfText(pdf);
        for (const QByteArray &line : readFile(log).split('\n')) {
            if (line.isEmpty())
                continue;
            ++r.calls;
            if (line.startsWith('!')) {
                const QList<QByteArray> w = line.split(' ');
                r.call = QString::fromUtf8(w.value(1));
                r.file = QDir(root).relativeFilePath(QString::fromUtf8(line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1)));
            }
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

    // The files of a folder of the run as the program's readers find them:
    // what a killed or failed commit left there settled first; the dates an
    // employer file holds read as "as before" or "changed"; lock files and
    // the print job left out (a lock is no file of the declaration, the job
    // the hand-over to the print program that the run writes itself).
    QMap<QString, QByteArray> folderState(const QString &root, const QString &folder) const
    {
        QMap<QString, QByteArray> m;
        const QString dir = root + QLatin1Char('/') + folder;
        if (!QFileInfo::exists(dir))
            return m;
        if (!platform::recoverfolder(dir))
            m.insert(QStringLiteral("(folder)"), "could not be settled");
        const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString &n : names) {
            if (n.endsWith(QLatin1String(".lck"), Qt::CaseInsensitive) || n == kJobFile)
                continue;
            QByteArray bytes = readFile(dir + QLatin1Char('/') + n);
            if (n.endsWith(QLatin1String(".cmp"), Qt::CaseInsensitive)
                || n.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive)) {
                const QByteArray before = readFile(m_template + QLatin1Char('/') + folder + QLatin1Char('/') + n);
                for (int slot = 632; slot < 656 && slot + 8 <= bytes.size(); slot += 8)
                    bytes.replace(slot, 8, before.mid(slot, 8) == bytes.mid(slot, 8) ? "  same  " : "changed ");
            }
            m.insert(n, bytes);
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
        return m;
    }

    static QString knownKey(const Known &k)
    {
        return QStringLiteral("%1 %2 %3").arg(QLatin1String(k.call), QLatin1String(k.file),
                                              k.message ? QString::fromUtf8(k.message) : QString());
    }

    // A message names what failed when it holds the file's name or the
    // system's reason for the error the call was made to fail with (EIO, or
    // ENOSPC for a write), as the program tells it.
    static bool namesWhatFailed(const Run &r)
    {
        const QString name = QFileInfo(r.file).fileName();
        const QString reasons[] = {platform::systemerrortext(EIO), platform::systemerrortext(ENOSPC)};
        for (const Message &m : r.messages) {
            if (!name.isEmpty() && m.text.contains(name, Qt::CaseInsensitive))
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

    QStringList judge(const Run &r, int at)
    {
        QStringList why;
        if (r.status != 0)
            why << QStringLiteral("the program ended abnormally (%1)").arg(r.status);
        if (r.call.isEmpty())
            why << QStringLiteral("no call %1 failed (the operation made fewer calls than the clean run)").arg(at);
        bool allNew = true;
        bool told = false;
        for (const Message &m : r.messages) {
            bool success = false;
            for (const QString &t : m_op.successTexts)
                success = success || m.text.contains(t);
            told = told || (!success && !m.text.trimmed().isEmpty());
        }
        for (const QString &f : m_op.folders) {
            const QMap<QString, QByteArray> s = folderState(runRoot(at), f);
            const bool isOld = s == m_before[f];
            const bool isNew = s == m_after[f];
            allNew = allNew && (isNew || (isOld && told && m_op.ownSets.contains(f)));
            if (!isOld && !isNew)
                why << QStringLiteral("%1 holds neither its earlier files nor the new ones (against the earlier: %2)")
                           .arg(f, difference(s, m_before[f]));
        }
        if (r.ok) {
            if (!allNew)
                why << QStringLiteral("said it succeeded, but the files are not the new ones");
            if (r.detail != m_clean.detail)
                why << QStringLiteral("said it succeeded, but what it read or printed differs from the clean run");
        } else {
            if (!told)
                why << QStringLiteral("failed without a message");
            else if (!namesWhatFailed(r))
                why << QStringLiteral("its message names neither the file nor the system's reason");
            for (const Message &m : r.messages)
                for (const QString &t : m_op.successTexts)
                    if (m.text.contains(t))
                        why << QStringLiteral("failed, but said \"%1\"").arg(t);
        }
        return why;
    }

    Op m_op;
    QTemporaryDir m_dir;
    QString m_template;
    Run m_clean;
    QMap<QString, QMap<QString, QByteArray>> m_before, m_after;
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

Op operation(const QString &name)
{
    if (name == QLatin1String("open"))
        return {name, {QStringLiteral("decl")}, {}, imported};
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
        return {name, {QStringLiteral("disk")}, {}, diskOnly};
    if (name == QLatin1String("entry-save"))
        return {name, {QStringLiteral("decl")}, {}, imported};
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
                         ::testing::Values("open", "open-after-kill", "import-read", "import-save", "export-folder", "export-diskette",
                                           "check", "entry-save", "print-summary", "print-list"),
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
