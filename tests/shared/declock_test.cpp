// One copy of the program per declaration: the lock beside the employer
// file, tried from two processes. The second process is this test program
// again, run with R56_HOLD_LOCK set so that it only holds a lock until its
// input closes.
#include "shared/declock.h"

#include "failinglook.h"
#include "lockholder.h"
#include "msgrecorder.h"
#include "permissions.h"
#include "tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <grp.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>
#include <vector>

using namespace r56;

namespace {

TEST(DeclarationLockHolder, HoldsTheLockWhileAsked) { test::holdLockWhileAsked(); }

using DeclarationLock = test::DeclarationLockTest;

TEST_F(DeclarationLock, ASecondCopyIsRefusedAndToldWhoHoldsIt)
{
    otherCopyHolds(cmp);
    EXPECT_TRUE(QFile::exists(declock::lockPath(cmp)));
    declock::Holder holder;
    EXPECT_EQ(declock::lockDeclaration(cmp, &holder), declock::Result::HeldElsewhere);
    EXPECT_EQ(holder.pid, other->processId());
    EXPECT_TRUE(declock::lockedDeclaration().isEmpty());
    const QString text = declock::heldText(holder);
    EXPECT_TRUE(text.contains(QString::number(holder.pid)));
    EXPECT_TRUE(text.startsWith(QStringLiteral("此申報資料已在另一個程式中開啟")));
    EXPECT_TRUE(text.contains(QStringLiteral("Esta declaracao ja esta aberta noutro programa")));
    // The same file by another name is the same declaration.
    const QString other2 = dir.path() + QStringLiteral("/./DECL.cmp");
    EXPECT_EQ(declock::lockDeclaration(other2), declock::Result::HeldElsewhere);

    // Closed there, it opens here.
    other->closeWriteChannel();
    ASSERT_TRUE(other->waitForFinished());
    EXPECT_EQ(other->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(declock::lockPath(cmp)));
    EXPECT_EQ(declock::lockDeclaration(cmp), declock::Result::Locked);
    EXPECT_EQ(declock::lockedDeclaration(), QFileInfo(cmp).canonicalFilePath());
}

TEST_F(DeclarationLock, TheLockOfACopyThatDiedIsTakenOver)
{
    otherCopyHolds(cmp);
    other->kill();
    ASSERT_TRUE(other->waitForFinished());
    // It left its lock file behind.
    ASSERT_TRUE(QFile::exists(declock::lockPath(cmp)));
    EXPECT_EQ(declock::lockDeclaration(cmp), declock::Result::Locked);
    EXPECT_TRUE(QFile::exists(declock::lockPath(cmp)));
}

TEST_F(DeclarationLock, OneDeclarationAtATimeAndReleasedOnClose)
{
    EXPECT_EQ(declock::lockDeclaration(cmp), declock::Result::Locked);
    EXPECT_EQ(declock::lockDeclaration(cmp), declock::Result::Locked); // again: still ours
    const QString second = dir.filePath(QStringLiteral("OTHER.cmp"));
    EXPECT_EQ(declock::lockDeclaration(second), declock::Result::Locked);
    EXPECT_FALSE(QFile::exists(declock::lockPath(cmp)));
    EXPECT_TRUE(QFile::exists(declock::lockPath(second)));
    // A file not yet made (a new declaration) is locked all the same.
    EXPECT_FALSE(QFile::exists(second));
    declock::unlockDeclaration();
    EXPECT_FALSE(QFile::exists(declock::lockPath(second)));
    EXPECT_TRUE(declock::lockedDeclaration().isEmpty());
    // Another copy may open it now.
    otherCopyHolds(second);
}

TEST_F(DeclarationLock, AFolderWithoutRoomForTheLockOpensWithoutOne)
{
    const test::WithoutPermissionOverride asAnyUser;
    const QString ro = dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkdir(ro));
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile probe(ro + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "this user writes into read-only folders, even without a permission override";
    }
    EXPECT_EQ(declock::lockDeclaration(ro + QStringLiteral("/DECL.cmp")), declock::Result::NoLock);
    EXPECT_TRUE(declock::lockedDeclaration().isEmpty());
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Sets the modification time of `path` `seconds` back.
void age(const QString &path, int seconds)
{
    const time_t then = ::time(nullptr) - seconds;
    const struct utimbuf t{then, then};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &t), 0);
}

// A lock file left by a copy killed between making it and writing who it is
// names no process: once a few seconds old, and held (flock) by no live copy,
// it is taken over, and the lock then names this copy. A fresh one is a copy
// making its lock right now, and one a live copy holds is that copy's: both
// are left alone.
TEST_F(DeclarationLock, ALockFileThatNamesNoProcessIsTakenOverOnceOld)
{
    struct Case
    {
        const char *what;
        QByteArray content;
        int seconds; // its age
        bool heldByLiveCopy;
        declock::Result expected;
    };
    const std::vector<Case> cases{
        {"empty, a minute old", "", 60, false, declock::Result::Locked},
        {"garbage, a minute old", "\x01\xff not a process\n", 60, false, declock::Result::Locked},
        {"empty, just made", "", 0, false, declock::Result::HeldElsewhere},
        {"empty, a minute old, held by a live copy", "", 60, true, declock::Result::HeldElsewhere},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString lck = declock::lockPath(cmp);
        ASSERT_TRUE(test::writeFile(lck, c.content));
        age(lck, c.seconds);
        // Another open of the file, locked as a live copy locks its own.
        int liveCopy = -1;
        if (c.heldByLiveCopy) {
            liveCopy = ::open(QFile::encodeName(lck).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(liveCopy, 0);
            ASSERT_EQ(::flock(liveCopy, LOCK_EX | LOCK_NB), 0);
        }
        declock::Holder holder;
        EXPECT_EQ(declock::lockDeclaration(cmp, &holder), c.expected);
        if (c.expected == declock::Result::HeldElsewhere) {
            // No process to name: the message says so, not "(0)".
            const QString text = declock::refusalText(c.expected, holder);
            EXPECT_FALSE(text.contains(QStringLiteral("(0)"))) << text.toStdString();
            EXPECT_TRUE(text.startsWith(QStringLiteral("此申報資料的鎖定檔案未記錄任何程式:") + lck))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("nao indica nenhum programa: ") + lck)) << text.toStdString();
            EXPECT_EQ(test::readFile(lck), c.content);
        }
        if (c.expected == declock::Result::Locked) {
            EXPECT_TRUE(test::readFile(lck).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
            declock::unlockDeclaration();
        }
        if (liveCopy >= 0)
            ::close(liveCopy);
        QFile::remove(lck);
    }
}

// A lock file this copy cannot open, read or lock, or whose name it cannot
// look at again before it would remove it, may be a live copy's (another
// user's, made under a umask that lets no one else read it): it is never
// removed, whatever its age, and never taken for a copy about to write its
// name. The open and the save are refused with the lock file and the
// system's reason; once the system answers, an old one is taken over.
TEST_F(DeclarationLock, ALockFileThatCannotBeLookedIntoIsNeverRemoved)
{
    struct Case
    {
        const char *what;
        std::optional<platform::LookCall> failing; // none: its permissions refuse it
        int nth;                                   // the call of that kind that fails
        int error;
        int seconds; // its age
    };
    const std::vector<Case> cases{
        {"only its owner may read it", std::nullopt, 0, EACCES, 60},
        {"its open is refused, a minute old", platform::LookCall::Open, 1, EACCES, 60},
        {"its open fails, a minute old", platform::LookCall::Open, 1, EIO, 60},
        {"its open fails, just made", platform::LookCall::Open, 1, EIO, 0},
        {"its read fails", platform::LookCall::Read, 1, EIO, 60},
        {"its lock fails", platform::LookCall::Lock, 1, ENOLCK, 60},
        {"the look at its name before it goes fails", platform::LookCall::Look, 2, EIO, 60},
    };
    const test::WithoutPermissionOverride asAnyUser;
    test::MessageRecorder msgs;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.failing && !asAnyUser.heldToPermissions())
            continue; // root reads it whatever its permissions
        const QString lck = declock::lockPath(cmp);
        ASSERT_TRUE(test::writeFile(lck, ""));
        if (!c.failing) {
            ASSERT_TRUE(QFile::setPermissions(lck, QFileDevice::Permissions()));
        }
        age(lck, c.seconds);
        const platform::Presence before = platform::presence(lck);
        const auto failing = [&](std::optional<test::FailingLook> &look) {
            if (c.failing)
                look.emplace(*c.failing, lck, c.error, c.nth);
        };

        declock::Holder holder;
        declock::Result result;
        {
            std::optional<test::FailingLook> look;
            failing(look);
            result = declock::lockDeclaration(cmp, &holder);
        }
        EXPECT_EQ(result, declock::Result::Unusable);
        EXPECT_EQ(holder.error, c.error);
        EXPECT_TRUE(declock::lockedDeclaration().isEmpty());
        const QString text = declock::refusalText(result, holder);
        EXPECT_TRUE(text.startsWith(QStringLiteral("未能使用申報資料的鎖定檔案:") + lck)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Nao foi possivel utilizar o ficheiro de bloqueio da declaracao: ")
                                  + lck))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(platform::systemerrortext(c.error))) << text.toStdString();
        // A save is refused with the same message.
        msgs.messages.clear();
        {
            std::optional<test::FailingLook> look;
            failing(look);
            const declock::SaveLock save(cmp);
            EXPECT_FALSE(declock::mayWrite(save, QStringLiteral("caption")));
        }
        ASSERT_EQ(msgs.messages.size(), 1);
        EXPECT_EQ(msgs.last().text, text);
        // Still the file it was.
        const platform::Presence after = platform::presence(lck);
        EXPECT_TRUE(after.isFile());
        EXPECT_EQ(after.inode, before.inode);

        if (!c.failing) {
            ASSERT_TRUE(QFile::setPermissions(lck, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        EXPECT_EQ(declock::lockDeclaration(cmp),
                  c.seconds > 5 ? declock::Result::Locked : declock::Result::HeldElsewhere);
        declock::unlockDeclaration();
        QFile::remove(lck);
    }
}

// What a copy run by another user (nobody) met when it tried a
// declaration's lock: the child of a fork that gave up root.
struct OtherUsersTry
{
    QString skipped; // why it could not be tried as that user
    declock::Result result = declock::Result::Locked;
    int error = 0;
    qint64 pid = 0;
    bool saveRefused = false;
    // Qt's own lock on the same file: with the stale time the declaration's
    // lock sets (only a dead holder), and with Qt's default (by age too).
    bool qtTookIt = false;
    bool qtTookItByAge = false;
    QString text; // the refusal
};

OtherUsersTry tryAsNobody(const QString &cmp)
{
    constexpr uid_t kNobody = 65534;
    OtherUsersTry got;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        got.skipped = QStringLiteral("no pipe to the child");
        return got;
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(cmp).absolutePath());
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        QByteArray said;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            said = "skip\ncould not become user nobody";
        else if (::access(folder.constData(), W_OK | X_OK) != 0)
            said = "skip\nnobody may not write the temporary folder (a folder above it may not be searched)";
        else {
            declock::Holder holder;
            const declock::Result r = declock::lockDeclaration(cmp, &holder);
            const declock::SaveLock save(cmp);
            QLockFile asLock(declock::lockPath(cmp));
            asLock.setStaleLockTime(0);
            QLockFile byAge(declock::lockPath(cmp));
            said = QByteArray::number(int(r)) + '\n' + QByteArray::number(holder.error) + '\n'
                + QByteArray::number(holder.pid) + '\n' + QByteArray::number(!save.mayWrite()) + '\n'
                + QByteArray::number(asLock.tryLock(0)) + '\n' + QByteArray::number(byAge.tryLock(0)) + '\n'
                + declock::refusalText(r, holder).toUtf8();
        }
        for (qsizetype at = 0; at < said.size();) {
            const ssize_t n = ::write(out[1], said.constData() + at, size_t(said.size() - at));
            if (n <= 0)
                break;
            at += n;
        }
        ::_exit(0); // nothing of this process's to end or clean up
    }
    ::close(out[1]);
    QByteArray said;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        said.append(buf, n);
    ::close(out[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        got.skipped = QStringLiteral("could not start the child");
        return got;
    }
    QList<QByteArray> lines;
    qsizetype from = 0;
    for (int i = 0; i < 6; ++i) {
        const qsizetype end = said.indexOf('\n', from);
        if (end < 0)
            break;
        lines << said.mid(from, end - from);
        from = end + 1;
    }
    if (lines.value(0) == "skip") {
        got.skipped = QString::fromUtf8(said.mid(from));
        return got;
    }
    if (lines.size() != 6) {
        ADD_FAILURE() << "the child said: " << said.toStdString();
        got.skipped = QStringLiteral("the child said nothing");
        return got;
    }
    got.result = declock::Result(lines[0].toInt());
    got.error = lines[1].toInt();
    got.pid = lines[2].toLongLong();
    got.saveRefused = lines[3] == "1";
    got.qtTookIt = lines[4] == "1";
    got.qtTookItByAge = lines[5] == "1";
    got.text = QString::fromUtf8(said.mid(from));
    return got;
}

// Two users write declarations in one folder. A's copy holds a declaration;
// B's copy tries it, and again later once the lock file is old, as a lock
// that names no process would have it do. B never gets it while A holds it:
// a lock file B may not read is refused with its path and the system's
// reason and left where it is, one B may read names A's copy. Qt's own lock
// on that file does not take it for stale either.
TEST_F(DeclarationLock, AnotherUsersLiveLockIsNeverTakenOver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a part of this test as another user (nobody)";
    struct Case
    {
        const char *what;
        mode_t umask; // A's
        declock::Result expected;
        int error;
    };
    const std::vector<Case> cases{
        {"A's lock only A may read", 077, declock::Result::Unusable, EACCES},
        {"A's lock anyone may read", 022, declock::Result::HeldElsewhere, 0},
    };
    // A folder both may write, with no sticky bit: B may remove A's files.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString lck = declock::lockPath(cmp);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const mode_t was = ::umask(c.umask);
        otherCopyHolds(cmp);
        ::umask(was);
        age(lck, 60);
        const platform::Presence before = platform::presence(lck);
        ASSERT_TRUE(before.isFile());

        const OtherUsersTry got = tryAsNobody(cmp);
        if (!got.skipped.isEmpty())
            GTEST_SKIP() << got.skipped.toStdString();
        EXPECT_EQ(got.result, c.expected);
        EXPECT_EQ(got.error, c.error);
        EXPECT_TRUE(got.saveRefused);
        EXPECT_FALSE(got.qtTookIt);
        EXPECT_FALSE(got.qtTookItByAge);
        if (c.expected == declock::Result::Unusable) {
            EXPECT_TRUE(got.text.contains(lck)) << got.text.toStdString();
            EXPECT_TRUE(got.text.endsWith(platform::systemerrortext(c.error))) << got.text.toStdString();
        } else {
            EXPECT_EQ(got.pid, other->processId());
            EXPECT_TRUE(got.text.contains(QString::number(other->processId()))) << got.text.toStdString();
        }
        // A still holds it: the same file, naming A's copy.
        const platform::Presence after = platform::presence(lck);
        EXPECT_TRUE(after.isFile());
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_TRUE(test::readFile(lck).startsWith(QByteArray::number(other->processId()) + '\n'));

        other->closeWriteChannel();
        ASSERT_TRUE(other->waitForFinished());
        EXPECT_EQ(other->exitCode(), 0);
        other.reset();
        QFile::remove(lck);
    }
}

// A copy that holds its lock keeps it however old the file is.
TEST_F(DeclarationLock, ALiveCopysOldLockIsNotTakenOver)
{
    otherCopyHolds(cmp);
    age(declock::lockPath(cmp), 3600);
    declock::Holder holder;
    EXPECT_EQ(declock::lockDeclaration(cmp, &holder), declock::Result::HeldElsewhere);
    EXPECT_EQ(holder.pid, other->processId());
}

// Only a regular file is ever opened as the lock: a pipe at its name must
// not make the open wait for ever, and a folder, a link, or a name the system
// could not look at is refused with a message that names the lock's path, at
// the open and at a save alike.
TEST_F(DeclarationLock, NamesThatAreNoLockFileAreToldNotWaitedOn)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> make;
        const char *says;
    };
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(test::writeFile(elsewhere, "someone's file"));
    const std::vector<Case> cases{
        {"pipe", [](const QString &p) { ::mkfifo(QFile::encodeName(p).constData(), 0644); }, "此名稱不是一般檔案"},
        {"folder", [](const QString &p) { QDir().mkdir(p); }, "此名稱是一個資料夾"},
        {"dangling link", [&](const QString &p) { QFile::link(dir.filePath(QStringLiteral("gone")), p); },
         "此名稱是一個連結"},
        {"link to a file", [&](const QString &p) { QFile::link(elsewhere, p); }, "此名稱是一個連結"},
        {"look fails", [](const QString &) {}, "(EIO)"},
    };
    test::MessageRecorder msgs;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString lck = declock::lockPath(cmp);
        c.make(lck);
        std::optional<test::FailingLook> look;
        if (QString::fromLatin1(c.what) == QLatin1String("look fails"))
            look.emplace(platform::LookCall::Look, lck, EIO);
        std::atomic<bool> done{false};
        declock::Result result = declock::Result::Locked;
        declock::Holder holder;
        std::thread opener([&] {
            result = declock::lockDeclaration(cmp, &holder);
            done = true;
        });
        for (int i = 0; i < 200 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(done) << "the open waits on what stands at the lock's name";
        if (!done) { // let a reader waiting on the pipe go
            const int fd = ::open(QFile::encodeName(lck).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        opener.join();
        EXPECT_EQ(result, declock::Result::Unusable);
        EXPECT_TRUE(declock::lockedDeclaration().isEmpty());
        const QString text = declock::refusalText(result, holder);
        EXPECT_TRUE(text.contains(lck)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Nao foi possivel utilizar o ficheiro de bloqueio")));
        // A save is refused with the same message.
        msgs.messages.clear();
        {
            const declock::SaveLock save(cmp);
            EXPECT_FALSE(declock::mayWrite(save, QStringLiteral("caption")));
        }
        ASSERT_EQ(msgs.messages.size(), 1);
        EXPECT_EQ(msgs.last().text, text);
        look.reset();
        // Nothing of it was replaced or written through.
        EXPECT_EQ(test::readFile(elsewhere), "someone's file");
        QFileInfo fi(lck);
        if (fi.isDir() && !fi.isSymLink())
            QDir().rmdir(lck);
        else
            QFile::remove(lck);
    }
}

} // namespace

// The declaration's file found through its folder's listing ("decl.cmp"
// names "DECL.cmp"): where that listing fails, the lock's own name is not
// known, and a lock taken under the name as typed would not be the one
// another copy takes. The open and the save are refused, naming the
// system's reason; no lock file is made.
TEST_F(DeclarationLock, ALockWhoseNameCouldNotBeFoundIsNotTaken)
{
    const QString typed = dir.filePath(QStringLiteral("decl.cmp"));
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    test::MessageRecorder msgs;
    declock::Result result = declock::Result::Locked;
    declock::Holder holder;
    {
        const test::FailingLook failing(platform::LookCall::List, dir.path(), EIO);
        result = declock::lockDeclaration(typed, &holder);
        const declock::SaveLock save(typed);
        EXPECT_FALSE(declock::mayWrite(save, QStringLiteral("caption")));
    }
    EXPECT_EQ(result, declock::Result::Unusable);
    EXPECT_TRUE(declock::lockedDeclaration().isEmpty());
    EXPECT_TRUE(declock::refusalText(result, holder).contains(QLatin1String("(EIO)")));
    ASSERT_EQ(msgs.messages.size(), 1);
    EXPECT_TRUE(msgs.last().text.contains(QLatin1String("(EIO)"))) << msgs.last().text.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    // Found, the typed name takes the lock of the file's own.
    EXPECT_EQ(declock::lockDeclaration(typed, &holder), declock::Result::Locked);
    EXPECT_EQ(declock::lockPath(typed), declock::lockPath(cmp));
}
