// Names from a case-blind file system found on a case-sensitive one.
#include "platform/casefs.h"
#include "platform/presence.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace r56::platform;

namespace {
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
}

TEST(CaseBlind, FindsEachComponentWithoutRegardToCase)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("Doc")));
    touch(tmp.filePath(QStringLiteral("Doc/Select.HTM")));
    touch(tmp.filePath(QStringLiteral("r56_0112.txt")));

    EXPECT_EQ(resolveCaseBlind(tmp.path() + QStringLiteral("\\DOC\\select.htm")),
              tmp.filePath(QStringLiteral("Doc/Select.HTM")));
    EXPECT_EQ(findInDir(tmp.path(), QStringLiteral("R56_0112.TXT")),
              tmp.filePath(QStringLiteral("r56_0112.txt")));
    EXPECT_TRUE(fileExistsCaseBlind(tmp.path() + QStringLiteral("/R56_0112.TXT")));
    // A folder is not a file.
    EXPECT_FALSE(fileExistsCaseBlind(tmp.path() + QStringLiteral("/doc")));
    // Nothing matches: the name as asked, with native separators.
    EXPECT_EQ(resolveCaseBlind(tmp.path() + QStringLiteral("\\none\\x.txt")),
              tmp.path() + QStringLiteral("/none/x.txt"));
}

// Only "no such file" makes a file absent; a look that fails is no answer.
TEST(CaseBlind, ALookThatFailsIsToldApartFromAMissingFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("Doc")));
    touch(tmp.filePath(QStringLiteral("r56_0112.txt")));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("loop")), tmp.filePath(QStringLiteral("loop"))));
    struct Case
    {
        const char *name;
        Presence::Kind kind;
    };
    // A path through a file and a loop of links are no answers either.
    for (const Case &c : {Case{"R56_0112.TXT", Presence::File}, Case{"doc", Presence::Folder},
                          Case{"none.txt", Presence::Absent}, Case{"r56_0112.txt/x", Presence::Failed},
                          Case{"loop", Presence::Failed}}) {
        const Presence there = presence(resolveCaseBlind(tmp.path() + QLatin1Char('/') + QLatin1String(c.name)));
        EXPECT_EQ(there.kind, c.kind) << c.name;
        EXPECT_EQ(there.error != 0, c.kind == Presence::Failed) << c.name;
    }
}

TEST(CaseBlind, ExactMatchWinsOverCaseBlindOne)
{
    QTemporaryDir tmp;
    touch(tmp.filePath(QStringLiteral("a.TXT")));
    touch(tmp.filePath(QStringLiteral("A.txt")));
    EXPECT_EQ(findInDir(tmp.path(), QStringLiteral("A.txt")), tmp.filePath(QStringLiteral("A.txt")));
    EXPECT_TRUE(samePathCaseBlind(tmp.filePath(QStringLiteral("a.txt")),
                                  tmp.filePath(QStringLiteral("A.TXT"))));
}
