// The lock of a hand-over between copies: what may stand under its name (only
// a regular file is taken, nothing is ever removed), another holder (another
// copy, or a copy that died), and a reader that inherited it letting go.
#include "platform/handover.h"

#include "othercopy.h"
#include "permissions.h"
#include "tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace r56;
using namespace r56::test;
using platform::Handover;

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

TEST(Handover, WhatStandsUnderTheNameDecidesAndStays)
{
    struct Case
    {
        const char *what;
        std::function<bool(const QString &path)> make; // what stands there before
        Handover::State state;
        int error;
        bool kept; // still there afterwards as it was made
    };
    const Case cases[] = {
        {"nothing: an empty lock file is made", [](const QString &) { return true; }, Handover::State::Held, 0, true},
        {"a lock file of an earlier copy", [](const QString &p) { return writeFile(p, QByteArray()); },
         Handover::State::Held, 0, true},
        {"a lock file this user may only read",
         [](const QString &p) { return writeFile(p, QByteArray()) && ::chmod(QFile::encodeName(p), 0444) == 0; },
         Handover::State::Held, 0, true},
        {"a folder", [](const QString &p) { return QDir().mkdir(p); }, Handover::State::Failed, EISDIR, true},
        {"a pipe (never waited on)", [](const QString &p) { return ::mkfifo(QFile::encodeName(p), 0600) == 0; },
         Handover::State::Failed, 0, true},
        {"a link to a file",
         [](const QString &p) { return writeFile(p + QStringLiteral(".target"), {}) && QFile::link(p + QStringLiteral(".target"), p); },
         Handover::State::Failed, ELOOP, true},
        {"a folder that is not there", [](const QString &) { return true; }, Handover::State::Failed, ENOENT, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = c.error == ENOENT ? dir.filePath(QStringLiteral("gone/printr5r6.ini.lock"))
                                               : dir.filePath(QStringLiteral("printr5r6.ini.lock"));
        ASSERT_TRUE(c.make(path));
        struct stat before;
        const bool wasThere = ::lstat(QFile::encodeName(path), &before) == 0;
        const Handover h = Handover::trytake(path);
        EXPECT_EQ(h.state(), c.state);
        EXPECT_EQ(h.error(), c.error);
        EXPECT_EQ(h.path(), path);
        EXPECT_EQ(h.descriptor() >= 0, h.held());
        struct stat after;
        if (c.kept) {
            ASSERT_EQ(::lstat(QFile::encodeName(path), &after), 0);
            if (wasThere) {
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode, before.st_mode);
            } else {
                EXPECT_TRUE(S_ISREG(after.st_mode));
            }
        } else {
            EXPECT_NE(::lstat(QFile::encodeName(path), &after), 0);
        }
    }
}

TEST(Handover, ALockFileThatCannotBeReadIsToldAndKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("r56export.lock"));
    ASSERT_TRUE(writeFile(path, QByteArray()));
    ASSERT_EQ(::chmod(QFile::encodeName(path), 0), 0);
    WithoutPermissionOverride asUser;
    if (!asUser.heldToPermissions())
        GTEST_SKIP() << "root could not give up its permission override";
    const Handover h = Handover::trytake(path);
    EXPECT_EQ(h.state(), Handover::State::Failed);
    EXPECT_EQ(h.error(), EACCES);
    EXPECT_TRUE(QFileInfo::exists(path));
}

// Another copy holding the lock (in this process another open of it stands
// for one): busy, and free again once it lets go.
TEST(Handover, BusyWhileAnotherHoldsItThenFree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("printr5r6.ini.lock"));
    Handover first = Handover::trytake(path);
    ASSERT_TRUE(first.held());
    EXPECT_EQ(Handover::trytake(path).state(), Handover::State::Busy);
    // Moved along (to the child that inherits it, say), it is held still.
    Handover moved = std::move(first);
    EXPECT_FALSE(first.held());
    EXPECT_TRUE(moved.held());
    EXPECT_EQ(Handover::trytake(path).state(), Handover::State::Busy);
    moved.release();
    EXPECT_EQ(moved.state(), Handover::State::Free);
    EXPECT_TRUE(Handover::trytake(path).held());
}

// A copy killed while it holds the lock blocks no one.
TEST(Handover, ACopyThatDiedHoldsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("r56export.lock"));
    OtherCopy holder;
    ASSERT_TRUE(holder.start(QStringLiteral("HandoverHolder.*"), {{QStringLiteral("R56_COPY_LOCK"), path}}))
        << holder.said().toStdString();
    EXPECT_EQ(Handover::trytake(path).state(), Handover::State::Busy);
    holder.kill();
    EXPECT_TRUE(Handover::trytake(path).held());
}

// The copy for the test above: takes the lock of R56_COPY_LOCK and holds it
// until it ends.
TEST(HandoverHolder, HoldsTheLockUntilItEnds)
{
    if (!isOtherCopy("R56_COPY_LOCK"))
        GTEST_SKIP() << "a copy that the test of a copy that died starts; nothing to do on its own";
    const Handover h = Handover::trytake(qEnvironmentVariable("R56_COPY_LOCK"));
    ASSERT_TRUE(h.held());
    answerEachLine([](const QByteArray &) { return QByteArray("holding"); });
}

// The reader's side: only the lock's own descriptor, named by the variable,
// is closed; the variable goes in every case.
TEST(Handover, AReaderClosesTheInheritedLockAndNothingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lock = dir.filePath(QStringLiteral("printr5r6.ini.lock"));
    const QString other = dir.filePath(QStringLiteral("printr5r6.ini"));
    ASSERT_TRUE(writeFile(other, "1 - 32 -- 1 1  1 0 0 0  P x\r\n"));
    struct Case
    {
        const char *what;
        const char *opened; // the file whose descriptor the variable names
        std::optional<QByteArray> value; // nullopt: the descriptor's number
        bool closed;
    };
    const Case cases[] = {
        {"the lock's descriptor", "lock", std::nullopt, true},
        {"another file's descriptor", "other", std::nullopt, false},
        {"not a number", "lock", QByteArray("x3"), false},
        {"a standard stream", "lock", QByteArray("2"), false},
        {"no variable (started by hand)", "lock", QByteArray(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = qstrcmp(c.opened, "lock") == 0 ? lock : other;
        const int fd = ::open(QFile::encodeName(path), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const QByteArray value = c.value ? *c.value : QByteArray::number(fd);
        if (value.isEmpty())
            qunsetenv(platform::kInheritedVariable);
        else
            qputenv(platform::kInheritedVariable, value);
        platform::releaseinherited(lock);
        EXPECT_FALSE(qEnvironmentVariableIsSet(platform::kInheritedVariable));
        EXPECT_EQ(isOpen(fd), !c.closed);
        if (isOpen(fd))
            ::close(fd);
        EXPECT_TRUE(Handover::trytake(lock).held());
    }
}
