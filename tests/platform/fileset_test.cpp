#include "platform/fileset.h"
#include "platform/presence.h"

#include "failinglook.h"
#include "pausedcommit.h"
#include "tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using r56::platform::FileSet;
using r56::test::readFile;
using r56::test::writeFile;

namespace {

using Files = std::map<QString, QByteArray>;

Files contents(const QString &folder)
{
    Files out;
    const QDir dir(folder);
    for (const QString &n : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        out[n] = readFile(dir.filePath(n));
    return out;
}

void put(const QString &folder, const Files &files)
{
    for (const auto &[n, b] : files)
        ASSERT_TRUE(writeFile(QDir(folder).filePath(n), b));
}

// The old set: two files replaced, one dropped. The new set: the two
// replaced, one new file, the dropped one gone.
const Files kOld{{"d.dta", "old workers"}, {"d.axa", "old annex"}, {"d.a2a", "stale"},
                 {"other.txt", "not ours"}};
const Files kNew{{"d.dta", "new workers, longer"}, {"d.axa", "new annex"}, {"d.axc", "new c"},
                 {"other.txt", "not ours"}};

// Runs the commit of the new set over the old one; `hook` sees every step.
bool commitNew(const QString &folder)
{
    FileSet set(folder, QStringLiteral("d"));
    for (const char *n : {"d.dta", "d.axa", "d.axc"})
        if (!set.stagebytes(QString::fromLatin1(n), kNew.at(QString::fromLatin1(n))))
            return false;
    set.drop(QStringLiteral("d.a2a"));
    return set.commit();
}

struct HookGuard
{
    ~HookGuard() { FileSet::setHook({}); }
};

// The next reader's recovery of `folder`, then what the folder holds: the
// old set or the new one, whole, never a mix.
void recoverAndCount(const QString &folder, int &olds, int &news)
{
    EXPECT_TRUE(r56::platform::recoverfolder(folder));
    const Files after = contents(folder);
    olds += after == kOld;
    news += after == kNew;
    EXPECT_TRUE(after == kOld || after == kNew) << "a mix after recovery";
}

// The same commit, as another copy of the program makes it.
r56::test::CommitOrder newOrder()
{
    return {QStringLiteral("d"),
            {{"d.dta", kNew.at("d.dta")}, {"d.axa", kNew.at("d.axa")}, {"d.axc", kNew.at("d.axc")}},
            {QStringLiteral("d.a2a")}};
}

int countSteps(const QString &folder)
{
    HookGuard g;
    int n = 0;
    FileSet::setHook([&](FileSet::Step, int) { ++n; });
    EXPECT_TRUE(commitNew(folder));
    return n;
}

} // namespace

TEST(FileSet, CommitReplacesTheSetAndLeavesNothingElse)
{
    QTemporaryDir d;
    put(d.path(), kOld);
    EXPECT_TRUE(commitNew(d.path()));
    EXPECT_EQ(contents(d.path()), kNew);
}

// A kill at every step of the commit, then the next open's recovery: the old
// set or the new set, whole, and none of the commit's own files.
TEST(FileSet, KillAtEveryStepThenRecoverGivesOldOrNew)
{
    QTemporaryDir probe;
    put(probe.path(), kOld);
    const int steps = countSteps(probe.path());
    ASSERT_EQ(steps, 1 + 1 + 1 + 3 + 1 + 1 + 1); // staged, linked, journal, 3 renames, drop, released, done

    int olds = 0, news = 0;
    for (int k = 0; k < steps; ++k) {
        SCOPED_TRACE(k);
        QTemporaryDir d;
        put(d.path(), kOld);
        {
            HookGuard g;
            int at = 0;
            FileSet::setHook([&](FileSet::Step, int) {
                if (at++ == k)
                    throw FileSet::Killed{};
            });
            EXPECT_THROW(commitNew(d.path()), FileSet::Killed);
        }
        // Whatever was on the disk at the kill: never a mix of the two.
        const Files killed = contents(d.path());
        for (const char *n : {"d.dta", "d.axa"})
            EXPECT_TRUE(killed.count(QString::fromLatin1(n))) << n << " missing at the kill";

        recoverAndCount(d.path(), olds, news);
    }
    EXPECT_EQ(olds, 2); // before the journal was complete
    EXPECT_EQ(news, steps - 2);
}

TEST(FileSet, RecoveryOfAJournalCutShortKeepsTheOldSet)
{
    QTemporaryDir d;
    put(d.path(), kOld);
    put(d.path(), {{"d.dta.r56new-abc123", "half a new file"},
                   {"d.r56set-xyz789", "r56set 1\nR\td.dta.r56new-abc123\td.dta\t-\n"}});
    EXPECT_TRUE(r56::platform::recoverfolder(d.path()));
    EXPECT_EQ(contents(d.path()), kOld);
}

TEST(FileSet, RecoveryRemovesStaleTemporariesOnly)
{
    QTemporaryDir d;
    put(d.path(), kOld);
    put(d.path(), {{"d.dta.r56new-q1w2e3", "x"}, {"d.axa.r56old-q1w2e3", "y"}});
    EXPECT_TRUE(r56::platform::recoverfolder(d.path()));
    EXPECT_EQ(contents(d.path()), kOld);
    EXPECT_TRUE(r56::platform::recoverfolder(d.path() + QStringLiteral("/none")));
}

// Whether recovery renamed anything (a reader then finds its file again), and
// a journal it cannot carry out (a rename the folder refuses, as a
// write-protected diskette refuses every one): false, its files left for a
// later try.
TEST(FileSet, RecoveryTellsWhatItDidAndWhatItCouldNot)
{
    r56::platform::Recovery met;
    met.changed = true;
    {
        QTemporaryDir d;
        put(d.path(), kOld);
        put(d.path(), {{"d.dta.r56new-q1w2e3", "x"}});
        EXPECT_TRUE(r56::platform::recoverfolder(d.path(), {}, &met));
        EXPECT_FALSE(met.changed);
        put(d.path(), {{"d.axc.r56new-abc123", "new c"},
                       {"d.r56set-xyz789", "r56set 1\nR\td.axc.r56new-abc123\td.axc\t-\nend\n"}});
        EXPECT_TRUE(r56::platform::recoverfolder(d.path(), {}, &met));
        EXPECT_TRUE(met.changed);
        Files want = kOld;
        want["d.axc"] = "new c";
        EXPECT_EQ(contents(d.path()), want);
    }
    QTemporaryDir d;
    put(d.path(), kOld);
    ASSERT_TRUE(QDir(d.path()).mkpath(QStringLiteral("d.axc/inside")));
    const Files left{{"d.axc.r56new-abc123", "new c"},
                     {"d.r56set-xyz789", "r56set 1\nR\td.axc.r56new-abc123\td.axc\t-\nend\n"}};
    put(d.path(), left);
    EXPECT_FALSE(r56::platform::recoverfolder(d.path()));
    Files want = kOld;
    want.insert(left.begin(), left.end());
    EXPECT_EQ(contents(d.path()), want);
}

// A folder that could not be looked at or listed may hold a half-done set:
// it is not "nothing to settle". The recovery says it could not settle it
// (its reader then reads nothing there) and removes nothing on the strength
// of a listing that failed; once the medium answers, it is settled.
TEST(FileSet, AFolderThatCannotBeLookedAtOrListedIsNotSettled)
{
    struct Case
    {
        const char *what;
        r56::platform::LookCall call;
        int nth; // the call of that kind that fails
        int error;
    };
    const Case cases[] = {
        {"the look at the folder fails", r56::platform::LookCall::Look, 1, EIO},
        {"its listing fails", r56::platform::LookCall::List, 1, EIO},
        {"its listing may not be made", r56::platform::LookCall::List, 1, EACCES},
        {"the listing before the stale files go fails", r56::platform::LookCall::List, 2, EIO},
    };
    const Files pending{{"d.axc.r56new-abc123", "new c"},
                        {"d.r56set-xyz789", "r56set 1\nR\td.axc.r56new-abc123\td.axc\t-\nend\n"},
                        {"d.dta.r56new-q1w2e3", "stale"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir d;
        put(d.path(), kOld);
        put(d.path(), pending);
        int seen = 0;
        r56::platform::setLookHook([&](r56::platform::LookCall call, const QString &path) {
            if (call != c.call || QDir::cleanPath(path) != QDir::cleanPath(d.path()))
                return 0;
            return ++seen == c.nth ? c.error : 0;
        });
        const bool settled = r56::platform::recoverfolder(d.path());
        r56::platform::setLookHook({});
        EXPECT_EQ(seen, c.nth);
        EXPECT_FALSE(settled);
        EXPECT_TRUE(contents(d.path()).count(QStringLiteral("d.dta.r56new-q1w2e3"))) << "removed unlisted";
        EXPECT_TRUE(r56::platform::recoverfolder(d.path()));
        Files want = kOld;
        want["d.axc"] = "new c";
        EXPECT_EQ(contents(d.path()), want);
    }
}

// A recovery for one kind of set leaves the others alone: their journals and
// the temporaries they name, and temporaries of files it does not care for
// (another copy of the program may be committing them just now).
TEST(FileSet, ARecoveryOfOneKindOfSetLeavesTheOthers)
{
    QTemporaryDir d;
    put(d.path(), kOld);
    const Files others{{"d.dta.r56new-aaaaaa", "another copy's new workers"},
                       {"d.r56set-bbbbbb", "r56set 1\nR\td.dta.r56new-aaaaaa\td.dta\t-\nend\n"},
                       {"d.axa.r56new-cccccc", "another copy's annex, being written"}};
    put(d.path(), others);
    put(d.path(), {{"x.txt.r56new-dddddd", "new x"},
                   {"ours.r56set-eeeeee", "r56set 1\nR\tx.txt.r56new-dddddd\tx.txt\t-\nend\n"},
                   {"y.txt.r56new-ffffff", "a stale one of ours"}});
    r56::platform::RecoveryScope scope;
    scope.tag = QStringLiteral("ours");
    scope.temporary = [](const QString &target) { return target.endsWith(QLatin1String(".txt")); };
    r56::platform::Recovery met;
    EXPECT_TRUE(r56::platform::recoverfolder(d.path(), scope, &met));
    EXPECT_TRUE(met.changed);
    Files want = kOld;
    want.insert(others.begin(), others.end());
    want["x.txt"] = "new x";
    EXPECT_EQ(contents(d.path()), want);
}

// A rename that fails half-way (here the second temporary vanished): the
// files already renamed go back to their old contents.
TEST(FileSet, AFailedRenameBringsTheOldSetBack)
{
    QTemporaryDir d;
    put(d.path(), kOld);
    HookGuard g;
    FileSet::setHook([&](FileSet::Step s, int i) {
        if (s == FileSet::Step::Renamed && i == 0) {
            for (const QString &n : QDir(d.path()).entryList({QStringLiteral("d.axa.r56new-*")}, QDir::Files))
                QFile::remove(QDir(d.path()).filePath(n));
        }
    });
    EXPECT_FALSE(commitNew(d.path()));
    EXPECT_EQ(contents(d.path()), kOld);
}

namespace {

// A rename of the commit that the folder refuses: an earlier file's name
// taken by a folder with something in it (the old file keeps its second
// name). The obstacle goes once the commit is over, as a medium that failed
// once answers again.
void blockName(const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir(folder).mkpath(name + QStringLiteral("/inside")));
}

void unblockName(const QString &folder, const QString &name)
{
    ASSERT_TRUE(QDir(QDir(folder).filePath(name)).removeRecursively());
}

QString journalOf(const QString &folder)
{
    const QStringList j = QDir(folder).entryList({QStringLiteral("*.r56set-*")}, QDir::Files);
    return j.size() == 1 ? QDir(folder).filePath(j.first()) : QString();
}

} // namespace

// A rename that fails after the journal is complete: the old set comes back
// when the journal can say so first. Where it cannot (the medium refuses the
// write), nothing is put back under a journal that still says the set is
// complete: an undo cut short there would be finished by the next reader as
// the new set's renames over part of the old one. That reader settles the
// set whole.
TEST(FileSet, AFailedRenameIsUndoneOnlyUnderAJournalThatSaysSo)
{
    struct Case
    {
        const char *name;
        bool undoWritten;
        const Files &settled; // what the folder holds once a reader settled it
    };
    const Case cases[] = {
        {"the journal says undo", true, kOld},
        {"the journal cannot say undo", false, kNew},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir d;
        put(d.path(), kOld);
        bool committed = true;
        {
            HookGuard g;
            std::optional<r56::test::FileSizeLimit> full;
            FileSet::setHook([&](FileSet::Step s, int i) {
                if (s != FileSet::Step::Renamed || i != 0)
                    return;
                blockName(d.path(), QStringLiteral("d.axa"));
                if (!c.undoWritten)
                    full.emplace(rlim_t(QFileInfo(journalOf(d.path())).size()));
            });
            committed = commitNew(d.path());
        }
        EXPECT_FALSE(committed);
        unblockName(d.path(), QStringLiteral("d.axa"));
        EXPECT_TRUE(r56::platform::recoverfolder(d.path()));
        EXPECT_EQ(contents(d.path()), c.settled);
    }
}

// The folder flushed after the renames is what makes them last: a flush that
// fails is told, with the folder and the system's reason, never taken for a
// commit. The renames stay named by the journal until one is on the medium,
// so the next reader finds the new set whole.
TEST(FileSet, AFolderFlushThatFailsIsNoCommit)
{
    struct Case
    {
        const char *name;
        FileSet::Step after; // the flush that fails is the first after this step
        bool journalLeft;
    };
    const Case cases[] = {
        {"the flush of the renames", FileSet::Step::Dropped, true},
        {"the flush of the journal's removal", FileSet::Step::Released, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir d;
        put(d.path(), kOld);
        FileSet set(d.path(), QStringLiteral("d"));
        for (const char *n : {"d.dta", "d.axa", "d.axc"})
            ASSERT_TRUE(set.stagebytes(QString::fromLatin1(n), kNew.at(QString::fromLatin1(n))));
        set.drop(QStringLiteral("d.a2a"));
        {
            HookGuard g;
            std::optional<r56::test::FailingLook> failing;
            FileSet::setHook([&](FileSet::Step s, int) {
                if (s == c.after)
                    failing.emplace(r56::platform::LookCall::Flush, d.path(), EIO);
            });
            EXPECT_FALSE(set.commit());
            ASSERT_TRUE(failing);
            EXPECT_GT(failing->hits(), 0);
        }
        EXPECT_EQ(set.systemerror(), EIO);
        EXPECT_EQ(QDir::cleanPath(set.failedfile()), QDir::cleanPath(QFileInfo(d.path()).absoluteFilePath()));
        EXPECT_EQ(set.failuretext(), r56::platform::unwrittentext(set.failedfile(), EIO));
        EXPECT_EQ(!journalOf(d.path()).isEmpty(), c.journalLeft);
        EXPECT_TRUE(r56::platform::recoverfolder(d.path()));
        EXPECT_EQ(contents(d.path()), kNew);
    }
}

// A reader that finishes a killed commit: where the folder's flush after its
// renames fails, the journal stays for the next reader and the failure is
// told with the system's error, never taken for a settled folder.
TEST(FileSet, ARecoveryWhoseFolderFlushFailsIsNotSettled)
{
    QTemporaryDir d;
    put(d.path(), kOld);
    {
        HookGuard g;
        FileSet::setHook([](FileSet::Step s, int) {
            if (s == FileSet::Step::Dropped)
                throw FileSet::Killed{};
        });
        EXPECT_THROW(commitNew(d.path()), FileSet::Killed);
    }
    ASSERT_FALSE(journalOf(d.path()).isEmpty());
    {
        r56::test::FailingLook failing(r56::platform::LookCall::Flush, d.path(), EIO);
        r56::platform::Recovery met;
        EXPECT_FALSE(r56::platform::recoverfolder(d.path(), {}, &met));
        EXPECT_GT(failing.hits(), 0);
        EXPECT_EQ(met.stuck, EIO);
        EXPECT_FALSE(journalOf(d.path()).isEmpty()) << "the journal went on a flush that failed";
    }
    EXPECT_TRUE(r56::platform::recoverfolder(d.path()));
    EXPECT_EQ(contents(d.path()), kNew);
}

// A full disk (here a limit on the size of the files the process may
// write): the write fails, the commit refuses, the old set stays, no
// temporaries are left.
TEST(FileSet, AFailedWriteLeavesTheOldSet)
{
    QTemporaryDir d;
    put(d.path(), kOld);
    {
        r56::test::FileSizeLimit full(1000);
        FileSet set(d.path());
        EXPECT_TRUE(set.stagebytes(QStringLiteral("d.dta"), "new"));
        EXPECT_FALSE(set.stagebytes(QStringLiteral("d.axa"), QByteArray(5000, 'x')));
        EXPECT_FALSE(set.commit());
    }
    {
        FileSet set(d.path());
        ASSERT_TRUE(set.stagebytes(QStringLiteral("d.dta"), "newer"));
        EXPECT_FALSE(set.stagecopy(QStringLiteral("d.axa"), d.path() + QStringLiteral("/missing")));
        EXPECT_FALSE(set.commit());
    }
    EXPECT_EQ(contents(d.path()), kOld);
}

// A set that fails says what failed as the system said it, carried up from
// the call that failed: the file (a target, the source of a copy) and the
// system's error, for the message the caller shows beneath its own text.
TEST(FileSet, AFailureCarriesTheFileAndTheSystemsErrorUp)
{
    struct Case
    {
        const char *name;
        std::function<bool(FileSet &set, const QString &folder)> run;
        int error;          // the system's error the set reports
        const char *file;   // the file it names (its name)
        bool reading;       // told as a file that could not be read
    };
    const Case cases[] = {
        {"a write beyond the room there is",
         [](FileSet &set, const QString &) {
             r56::test::FileSizeLimit full(1000);
             return set.stagebytes(QStringLiteral("d.dta"), "new")
                 && set.stagebytes(QStringLiteral("d.axa"), QByteArray(5000, 'x')) && set.commit();
         },
         EFBIG, "d.axa", false},
        {"a copy of a file that is not there",
         [](FileSet &set, const QString &folder) {
             return set.stagebytes(QStringLiteral("d.dta"), "new")
                 && set.stagecopy(QStringLiteral("d.axa"), folder + QStringLiteral("/missing")) && set.commit();
         },
         ENOENT, "missing", true},
        {"a rename of the commit that fails",
         [](FileSet &set, const QString &folder) {
             HookGuard g;
             FileSet::setHook([&](FileSet::Step s, int i) {
                 if (s == FileSet::Step::Renamed && i == 0)
                     for (const QString &n : QDir(folder).entryList({QStringLiteral("d.axa.r56new-*")}, QDir::Files))
                         QFile::remove(QDir(folder).filePath(n));
             });
             return set.stagebytes(QStringLiteral("d.dta"), "new") && set.stagebytes(QStringLiteral("d.axa"), "new")
                 && set.commit();
         },
         ENOENT, "d.axa", false},
        {"a file written by the caller whose write failed",
         [](FileSet &set, const QString &) {
             QFile *f = set.stage(QStringLiteral("d.dta"));
             errno = ENOSPC;
             return f && set.finish(f, false) && set.commit();
         },
         ENOSPC, "d.dta", false},
        {"the caller's own refusal after a look that failed",
         [](FileSet &set, const QString &folder) {
             return set.stagebytes(QStringLiteral("d.dta"), "new")
                 && set.refuse(folder + QStringLiteral("/d.cmp"), EIO, true) && set.commit();
         },
         EIO, "d.cmp", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir d;
        put(d.path(), kOld);
        FileSet set(d.path(), QStringLiteral("d"));
        EXPECT_FALSE(c.run(set, d.path()));
        EXPECT_TRUE(set.failed());
        EXPECT_EQ(set.systemerror(), c.error) << set.error().toStdString();
        EXPECT_EQ(QFileInfo(set.failedfile()).fileName(), QLatin1String(c.file));
        const QString path = set.failedfile();
        EXPECT_EQ(set.failuretext(), c.reading ? r56::platform::unreadabletext(path, c.error)
                                               : r56::platform::unwrittentext(path, c.error));
        EXPECT_TRUE(set.failuretext().contains(r56::platform::systemerrortext(c.error)));
        // The failure changed nothing.
        set.discard();
        EXPECT_EQ(contents(d.path()), kOld);
    }
}

TEST(FileSet, TargetsThatAreNotRegularFilesAreRefused)
{
    QTemporaryDir d;
    QDir(d.path()).mkdir(QStringLiteral("d.dta"));
    QFile::link(d.path() + QStringLiteral("/nowhere"), d.path() + QStringLiteral("/d.axa"));
    FileSet set(d.path());
    EXPECT_EQ(set.stage(QStringLiteral("d.dta")), nullptr);
    EXPECT_EQ(set.stage(QStringLiteral("d.axa")), nullptr);
    EXPECT_EQ(set.stage(QStringLiteral("../elsewhere")), nullptr);
    EXPECT_FALSE(set.commit());
    EXPECT_TRUE(QFileInfo(d.path() + QStringLiteral("/d.dta")).isDir());
    EXPECT_TRUE(QFileInfo(d.path() + QStringLiteral("/d.axa")).isSymLink());
}

// A replaced file keeps the permissions it had; a new one gets the usual
// ones (the umask's), not those of a private temporary.
TEST(FileSet, PermissionsOfTheReplacedFileOrTheUmask)
{
    QTemporaryDir d;
    const QString kept = d.path() + QStringLiteral("/d.dta");
    ASSERT_TRUE(writeFile(kept, "old"));
    ::chmod(QFile::encodeName(kept).constData(), 0640);
    const mode_t mask = ::umask(022);
    {
        FileSet set(d.path());
        ASSERT_TRUE(set.stagebytes(QStringLiteral("d.dta"), "new"));
        ASSERT_TRUE(set.stagebytes(QStringLiteral("d.axa"), "new"));
        ASSERT_TRUE(set.commit());
    }
    ::umask(mask);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat(QFile::encodeName(d.path() + QStringLiteral("/d.axa")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The same with a real kill: the commit runs in a child process that sends
// itself SIGKILL at step k (no destructor, no clean-up runs), then the
// parent recovers the folder.
TEST(FileSet, ChildCommitKilledAtAStep)
{
    const QByteArray dir = qgetenv("R56_FILESET_CHILD_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "the child that FileSet.SigkillAtEveryStepThenRecoverGivesOldOrNew kills; nothing to do on its own";
    const int k = qEnvironmentVariableIntValue("R56_FILESET_KILL_AT");
    int at = 0;
    FileSet::setHook([&](FileSet::Step, int) {
        if (at++ == k)
            ::kill(::getpid(), SIGKILL);
    });
    commitNew(QString::fromLocal8Bit(dir));
    FileSet::setHook({});
}

TEST(FileSet, SigkillAtEveryStepThenRecoverGivesOldOrNew)
{
    QTemporaryDir probe;
    put(probe.path(), kOld);
    const int steps = countSteps(probe.path());
    int killed = 0, olds = 0, news = 0;
    for (int k = 0; k < steps; ++k) {
        SCOPED_TRACE(k);
        QTemporaryDir d;
        put(d.path(), kOld);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("R56_FILESET_CHILD_DIR"), d.path());
        env.insert(QStringLiteral("R56_FILESET_KILL_AT"), QString::number(k));
        child.setProcessEnvironment(env);
        child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                    {QStringLiteral("--gtest_filter=FileSet.ChildCommitKilledAtAStep")});
        ASSERT_TRUE(child.waitForFinished(30000));
        if (child.exitStatus() == QProcess::CrashExit)
            ++killed;
        recoverAndCount(d.path(), olds, news);
    }
    EXPECT_EQ(killed, steps);
    EXPECT_EQ(olds, 2);
    EXPECT_EQ(news, steps - 2);
}

TEST(PausedCommit, CommitsWhenAsked) { r56::test::commitWhenAsked(); }

// Another copy of the program commits the new set in the folder while this
// one reads it (as the open, the import and the export do before they read
// a folder): at every step of that commit, the reader's recovery leaves the
// other copy's files alone, and the other copy's commit then succeeds. Killed
// at that step instead, its set is settled by the next reader: old or new,
// whole.
TEST(FileSet, ARecoveryLeavesALiveCommitAloneAndSettlesAKilledOne)
{
    QTemporaryDir probe;
    put(probe.path(), kOld);
    const int steps = countSteps(probe.path());
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const r56::test::CommitOrder order = newOrder();
    int olds = 0, news = 0;
    for (int k = 0; k < steps; ++k) {
        SCOPED_TRACE(k);
        {
            QTemporaryDir d;
            put(d.path(), kOld);
            r56::test::PausedCommit other(self, d.path(), order, k);
            ASSERT_TRUE(other.paused()) << other.said().toStdString();
            const Files during = contents(d.path());
            EXPECT_TRUE(r56::platform::recoverfolder(d.path()));
            EXPECT_EQ(contents(d.path()), during);
            EXPECT_TRUE(other.resume()) << other.said().toStdString();
            EXPECT_EQ(contents(d.path()), kNew);
        }
        QTemporaryDir d;
        put(d.path(), kOld);
        r56::test::PausedCommit other(self, d.path(), order, k);
        ASSERT_TRUE(other.paused()) << other.said().toStdString();
        other.kill();
        recoverAndCount(d.path(), olds, news);
    }
    EXPECT_EQ(olds, 2);
    EXPECT_EQ(news, steps - 2);
}

// Killed while a failed commit was putting the old files back: the next
// recovery finishes putting them back (not the renames).
TEST(FileSet, RecoveryOfAnInterruptedUndoFinishesIt)
{
    QTemporaryDir d;
    put(d.path(), {{"d.dta", "new workers"},
                   {"d.dta.r56old-aaaaaa", "old workers"},
                   {"d.axa", "old annex"},
                   {"d.axa.r56new-bbbbbb", "new annex"},
                   {"d.axc", "new c"},
                   {"d.r56set-cccccc",
                    "r56set 1\n"
                    "R\td.dta.r56new-zzzzzz\td.dta\td.dta.r56old-aaaaaa\n"
                    "R\td.axa.r56new-bbbbbb\td.axa\t!\n"
                    "R\td.axc.r56new-yyyyyy\td.axc\t-\n"
                    "end\nundo\n"}});
    EXPECT_TRUE(r56::platform::recoverfolder(d.path()));
    EXPECT_EQ(contents(d.path()), (Files{{"d.dta", "old workers"}, {"d.axa", "old annex"}}));
}

namespace {

// The new set committed over the old one in a folder without room for both:
// the old files are first copied into `keep` and taken off the folder.
bool commitNewMakingRoom(const QString &folder, const QString &keep)
{
    FileSet set(folder, QStringLiteral("d"));
    if (!set.makeroom({QStringLiteral("d.dta"), QStringLiteral("d.axa"), QStringLiteral("d.a2a")}, keep))
        return false;
    for (const char *n : {"d.dta", "d.axa", "d.axc"})
        if (!set.stagebytes(QString::fromLatin1(n), kNew.at(QString::fromLatin1(n))))
            return false;
    set.drop(QStringLiteral("d.a2a"));
    return set.commit();
}

} // namespace

TEST(FileSetRoom, TheOldFilesLeaveBeforeTheNewArriveAndTheirCopiesGoAfter)
{
    QTemporaryDir d, k;
    put(d.path(), kOld);
    const QString keep = k.filePath(QStringLiteral("keep"));
    // While the new files are written, the old ones are gone from the folder
    // and their copies are whole.
    Files during, copies;
    {
        HookGuard g;
        bool emptied = false;
        FileSet::setHook([&](FileSet::Step s, int) {
            emptied = emptied || s == FileSet::Step::Emptied;
            if (s != FileSet::Step::Staged || !emptied || !during.empty())
                return;
            during = contents(d.path());
            const QStringList marks = QDir(keep).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            if (marks.size() == 1)
                copies = contents(QDir(keep).filePath(marks.first()));
        });
        EXPECT_TRUE(commitNewMakingRoom(d.path(), keep));
    }
    for (const auto &[n, b] : during)
        EXPECT_TRUE(n == "other.txt" || n.contains(".r56")) << n.toStdString();
    EXPECT_EQ(copies.at("d.dta"), kOld.at("d.dta"));
    EXPECT_EQ(copies.at("d.axa"), kOld.at("d.axa"));
    EXPECT_EQ(copies.at("d.a2a"), kOld.at("d.a2a"));
    EXPECT_EQ(contents(d.path()), kNew);
    EXPECT_FALSE(QFileInfo::exists(keep));
}

// A set thrown away after the room was made (a copy that failed): the old
// files come back from their copies.
TEST(FileSetRoom, ADiscardedSetGivesTheOldFilesBack)
{
    QTemporaryDir d, k;
    put(d.path(), kOld);
    const QString keep = k.filePath(QStringLiteral("keep"));
    {
        FileSet set(d.path(), QStringLiteral("d"));
        ASSERT_TRUE(set.makeroom({QStringLiteral("d.dta"), QStringLiteral("d.axa"), QStringLiteral("d.a2a")}, keep));
        ASSERT_TRUE(set.stagebytes(QStringLiteral("d.dta"), kNew.at("d.dta")));
        set.discard();
    }
    EXPECT_EQ(contents(d.path()), kOld);
    EXPECT_FALSE(QFileInfo::exists(keep));
}

// Killed at every step, the copies included, then the next reader's
// recovery: the old set or the new one whole, and no copies left behind
// once it is settled. Where the copies cannot be reached (the folder read
// on another computer) and the new set was not complete, the recovery says
// so, changes nothing, and puts it right once they are back.
TEST(FileSetRoom, KillAtEveryStepThenRecoverGivesOldOrNew)
{
    QTemporaryDir probe, pk;
    put(probe.path(), kOld);
    int steps = 0;
    {
        HookGuard g;
        FileSet::setHook([&](FileSet::Step, int) { ++steps; });
        ASSERT_TRUE(commitNewMakingRoom(probe.path(), pk.filePath(QStringLiteral("keep"))));
    }
    for (const bool away : {false, true}) {
        int olds = 0, news = 0, refused = 0;
        for (int k = 0; k < steps; ++k) {
            SCOPED_TRACE(std::to_string(k) + (away ? " copies away" : ""));
            QTemporaryDir d, kd;
            put(d.path(), kOld);
            const QString keep = kd.filePath(QStringLiteral("keep"));
            {
                HookGuard g;
                int at = 0;
                FileSet::setHook([&](FileSet::Step, int) {
                    if (at++ == k)
                        throw FileSet::Killed{};
                });
                EXPECT_THROW(commitNewMakingRoom(d.path(), keep), FileSet::Killed);
            }
            const QString elsewhere = kd.filePath(QStringLiteral("elsewhere"));
            if (away && QFileInfo::exists(keep)) {
                ASSERT_TRUE(QDir().rename(keep, elsewhere));
            }
            const Files before = contents(d.path());
            if (!r56::platform::recoverfolder(d.path())) {
                EXPECT_TRUE(away);
                ++refused;
                EXPECT_EQ(contents(d.path()), before);
                ASSERT_TRUE(QDir().rename(elsewhere, keep));
            }
            recoverAndCount(d.path(), olds, news);
            // Settled, the copies are gone.
            EXPECT_TRUE(away || !QFileInfo::exists(keep));
        }
        EXPECT_GT(olds, 2);
        EXPECT_GT(news, 2);
        EXPECT_EQ(olds + news, steps);
        EXPECT_TRUE(!away || refused > 0);
    }
}

// A reader that waits for another copy's commit: while that copy stays at
// its step, the reader gives up after its wait, says the folder is busy and
// changes nothing; once it goes on, the reader finds the new set whole.
TEST(FileSet, AReaderWaitsForALiveCommitOrSaysItIsBusy)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const r56::test::CommitOrder order = newOrder();
    r56::platform::RecoveryScope scope;
    scope.tag = QStringLiteral("d");
    for (const int k : {0, 2, 4}) {
        SCOPED_TRACE(k);
        QTemporaryDir d;
        put(d.path(), kOld);
        r56::test::PausedCommit other(self, d.path(), order, k);
        ASSERT_TRUE(other.paused()) << other.said().toStdString();
        const Files during = contents(d.path());
        r56::platform::Recovery met;
        scope.wait = 200;
        EXPECT_FALSE(r56::platform::recoverfolder(d.path(), scope, &met));
        EXPECT_TRUE(met.busy);
        EXPECT_EQ(contents(d.path()), during);
        // The other copy goes on while this one waits.
        scope.wait = 60000;
        bool ok = false;
        met.busy = true;
        std::thread reader([&] { ok = r56::platform::recoverfolder(d.path(), scope, &met); });
        EXPECT_TRUE(other.resume()) << other.said().toStdString();
        reader.join();
        EXPECT_TRUE(ok);
        EXPECT_FALSE(met.busy);
        EXPECT_EQ(contents(d.path()), kNew);
    }
}

namespace {

// The old files' times, set well in the past: a copy made now shows.
const QDateTime kOldTime(QDate(2001, 3, 4), QTime(5, 6, 7), QTimeZone::utc());

void ageOld(const QString &folder)
{
    for (const char *n : {"d.dta", "d.axa", "d.a2a"}) {
        QFile f(QDir(folder).filePath(QString::fromLatin1(n)));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(kOldTime, QFileDevice::FileModificationTime));
    }
}

} // namespace

// The old files put back from their copies are the files they were, times
// and all (a checker prints the list file's time as the day it was
// exported): whether the set was thrown away, or a kill left it for the next
// reader before or after the old files left the folder.
TEST(FileSetRoom, TheOldFilesComeBackWithTheirTimes)
{
    struct Case
    {
        const char *name;
        std::optional<FileSet::Step> killedAt; // none: the set is thrown away
    };
    const Case cases[] = {
        {"thrown away", std::nullopt},
        {"killed once copied", FileSet::Step::Copied},
        {"killed once emptied", FileSet::Step::Emptied},
        {"killed with the new files staged", FileSet::Step::Staged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir d, k;
        put(d.path(), kOld);
        ageOld(d.path());
        const QString keep = k.filePath(QStringLiteral("keep"));
        if (c.killedAt) {
            HookGuard g;
            FileSet::setHook([&](FileSet::Step s, int) {
                if (s == *c.killedAt)
                    throw FileSet::Killed{};
            });
            EXPECT_THROW(commitNewMakingRoom(d.path(), keep), FileSet::Killed);
            EXPECT_TRUE(r56::platform::recoverfolder(d.path()));
        } else {
            FileSet set(d.path(), QStringLiteral("d"));
            ASSERT_TRUE(set.makeroom({QStringLiteral("d.dta"), QStringLiteral("d.axa"), QStringLiteral("d.a2a")}, keep));
            set.discard();
        }
        EXPECT_EQ(contents(d.path()), kOld);
        for (const char *n : {"d.dta", "d.axa", "d.a2a"})
            EXPECT_EQ(QFileInfo(QDir(d.path()).filePath(QString::fromLatin1(n))).lastModified().toUTC(), kOldTime) << n;
        EXPECT_FALSE(QFileInfo::exists(keep));
    }
}

// The copies go before the journal that names them: a copy that cannot be
// removed (its name taken by a folder with something in it, as a medium
// refuses an unlink) keeps the journal there, the new set committed all the
// same, and the next reader drops what is left once it can. Nothing stays in
// the folder of the copies.
TEST(FileSetRoom, CopiesThatCannotBeDroppedKeepTheirJournal)
{
    QTemporaryDir d, k;
    put(d.path(), kOld);
    const QString keep = k.filePath(QStringLiteral("keep"));
    QString copies;
    {
        HookGuard g;
        bool emptied = false; // the commit of the copies themselves has its own steps before
        FileSet::setHook([&](FileSet::Step s, int) {
            emptied = emptied || s == FileSet::Step::Emptied;
            if (s != FileSet::Step::Released || !emptied)
                return;
            const QStringList marks = QDir(keep).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            ASSERT_EQ(marks.size(), 1);
            copies = QDir(keep).filePath(marks.first());
            blockName(copies, QStringLiteral("d.axa"));
        });
        EXPECT_TRUE(commitNewMakingRoom(d.path(), keep));
    }
    ASSERT_FALSE(copies.isEmpty());
    EXPECT_FALSE(journalOf(d.path()).isEmpty());
    EXPECT_EQ(r56::platform::emptiedfolders(keep), QStringList{QFileInfo(d.path()).absoluteFilePath()});
    // Still in the way: the next reader cannot finish, and says so.
    EXPECT_FALSE(r56::platform::recoverfolder(d.path()));
    unblockName(copies, QStringLiteral("d.axa"));
    EXPECT_TRUE(r56::platform::recoverfolder(d.path()));
    EXPECT_EQ(contents(d.path()), kNew);
    EXPECT_FALSE(QFileInfo::exists(keep));
}

// A kill while the copies were dropped, after their note went: the folder
// they were in is left, empty, with the journal that named them. The next
// reader finishes the set and takes the empty folder away (one with
// anything else in it is none of the set's any more, and stays).
TEST(FileSetRoom, AFolderOfCopiesLeftWithoutItsNoteGoesWithTheJournal)
{
    for (const bool stray : {false, true}) {
        SCOPED_TRACE(stray ? "something else in it" : "empty");
        QTemporaryDir d, k;
        put(d.path(), kNew);
        const QString copies = k.filePath(QStringLiteral("keep/m1n2b3"));
        ASSERT_TRUE(QDir().mkpath(copies));
        if (stray) {
            ASSERT_TRUE(writeFile(QDir(copies).filePath(QStringLiteral("other.txt")), "not a copy"));
        }
        put(d.path(), {{"d.r56set-m1n2b3", "r56set 1\n"
                                           "K\td.dta\t" + (copies + QStringLiteral("/d.dta")).toUtf8() + "\n"
                                           "kept\n"
                                           "R\td.dta.r56new-m1n2b3\td.dta\t-\n"
                                           "end\n"}});
        EXPECT_TRUE(r56::platform::recoverfolder(d.path()));
        EXPECT_EQ(contents(d.path()), kNew);
        EXPECT_EQ(QFileInfo::exists(copies), stray);
        EXPECT_EQ(QFileInfo::exists(k.filePath(QStringLiteral("keep"))), stray);
    }
}
