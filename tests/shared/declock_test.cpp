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
#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>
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
// (or one nobody may read) names no process: once a few seconds old it is
// taken over, and the lock then names this copy. A fresh one is a copy
// making its lock right now and is left alone.
TEST_F(DeclarationLock, ALockFileThatNamesNoProcessIsTakenOverOnceOld)
{
    struct Case
    {
        const char *what;
        QByteArray content;
        int seconds;   // its age
        bool unreadable;
        declock::Result expected;
    };
    const std::vector<Case> cases{
        {"empty, a minute old", "", 60, false, declock::Result::Locked},
        {"garbage, a minute old", "\x01\xff not a process\n", 60, false, declock::Result::Locked},
        {"unreadable, a minute old", "", 60, true, declock::Result::Locked},
        {"empty, just made", "", 0, false, declock::Result::HeldElsewhere},
    };
    const test::WithoutPermissionOverride asAnyUser;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unreadable && !asAnyUser.heldToPermissions())
            continue; // root reads it whatever its permissions
        const QString lck = declock::lockPath(cmp);
        ASSERT_TRUE(test::writeFile(lck, c.content));
        if (c.unreadable) {
            ASSERT_TRUE(QFile::setPermissions(lck, QFileDevice::Permissions()));
        }
        age(lck, c.seconds);
        declock::Holder holder;
        EXPECT_EQ(declock::lockDeclaration(cmp, &holder), c.expected);
        if (c.expected == declock::Result::HeldElsewhere) {
            // No process to name: the message says so, not "(0)".
            const QString text = declock::refusalText(c.expected, holder);
            EXPECT_FALSE(text.contains(QStringLiteral("(0)"))) << text.toStdString();
            EXPECT_TRUE(text.startsWith(QStringLiteral("此申報資料的鎖定檔案未記錄任何程式:") + lck))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("nao indica nenhum programa: ") + lck)) << text.toStdString();
        }
        if (c.expected == declock::Result::Locked) {
            EXPECT_TRUE(test::readFile(lck).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
            declock::unlockDeclaration();
        }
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
