#pragma once
// The other copy of the program in the tests of the declaration lock: the
// test program itself run with R56_HOLD_LOCK, which only holds the lock of
// that employer file until its standard input closes. A test program that
// starts one defines the holder's test case:
//
//     TEST(DeclarationLockHolder, HoldsTheLockWhileAsked) { r56::test::holdLockWhileAsked(); }
#include "shared/declock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace r56::test {

// The other copy: holds the lock of R56_HOLD_LOCK, says so, and keeps it
// until its standard input closes. Nothing to do in an ordinary run.
inline void holdLockWhileAsked()
{
    const QString path = qEnvironmentVariable("R56_HOLD_LOCK");
    if (path.isEmpty())
        GTEST_SKIP() << "the other copy that the lock tests start; nothing to do on its own";
    ASSERT_EQ(declock::lockDeclaration(path), declock::Result::Locked);
    std::printf("held\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    declock::unlockDeclaration();
}

// Starts `program` as the holder of `cmpPath`'s lock and waits until it
// holds it; false (with what it printed in `out`) when it does not.
inline bool startLockHolder(QProcess &other, const QString &program, const QString &cmpPath,
                            QByteArray *out = nullptr)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("R56_HOLD_LOCK"), cmpPath);
    other.setProcessEnvironment(env);
    other.start(program, {QStringLiteral("--gtest_filter=DeclarationLockHolder.*")});
    if (!other.waitForStarted())
        return false;
    QByteArray said;
    while (!said.contains("held\n") && other.waitForReadyRead(30000))
        said += other.readAllStandardOutput();
    if (out)
        *out = said;
    return said.contains("held\n");
}

// A declaration's employer file in a folder of its own, and another copy
// (this test program again) that holds its lock when asked.
class DeclarationLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        cmp = dir.filePath(QStringLiteral("DECL.cmp"));
        QFile f(cmp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        declock::unlockDeclaration();
        if (other) {
            other->kill();
            other->waitForFinished();
        }
    }
    // Starts the other copy holding `path` and waits until it holds it.
    void otherCopyHolds(const QString &path)
    {
        other = std::make_unique<QProcess>();
        QByteArray out;
        ASSERT_TRUE(startLockHolder(*other, QCoreApplication::applicationFilePath(), path, &out))
            << out.toStdString();
    }

    QTemporaryDir dir;
    QString cmp;
    std::unique_ptr<QProcess> other;
};

} // namespace r56::test
