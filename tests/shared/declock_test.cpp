// One copy of the program per declaration: the lock beside the employer
// file, tried from two processes. The second process is this test program
// again, run with R56_HOLD_LOCK set so that it only holds a lock until its
// input closes.
#include "shared/declock.h"

#include "lockholder.h"
#include "permissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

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

} // namespace
