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

    EXPECT_EQ(resolveCaseBlind(tmp.path() + QStringLiteral("\\DOC\\select.htm")).path,
              tmp.filePath(QStringLiteral("Doc/Select.HTM")));
    EXPECT_EQ(findInDir(tmp.path(), QStringLiteral("R56_0112.TXT")).path,
              tmp.filePath(QStringLiteral("r56_0112.txt")));
    EXPECT_TRUE(resolveCaseBlind(tmp.path() + QStringLiteral("/R56_0112.TXT")).presence().isFile());
    // A folder is not a file.
    EXPECT_EQ(resolveCaseBlind(tmp.path() + QStringLiteral("/doc")).presence().kind, Presence::Folder);
    // Nothing matches: the name as asked, with native separators.
    const Lookup none = resolveCaseBlind(tmp.path() + QStringLiteral("\\none\\x.txt"));
    EXPECT_EQ(none.path, tmp.path() + QStringLiteral("/none/x.txt"));
    EXPECT_EQ(none.error, 0);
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
        const Presence there = resolveCaseBlind(tmp.path() + QLatin1Char('/') + QLatin1String(c.name)).presence();
        EXPECT_EQ(there.kind, c.kind) << c.name;
        EXPECT_EQ(there.error != 0, c.kind == Presence::Failed) << c.name;
    }
}

TEST(CaseBlind, ExactMatchWinsOverCaseBlindOne)
{
    QTemporaryDir tmp;
    touch(tmp.filePath(QStringLiteral("a.TXT")));
    touch(tmp.filePath(QStringLiteral("A.txt")));
    EXPECT_EQ(findInDir(tmp.path(), QStringLiteral("A.txt")).path, tmp.filePath(QStringLiteral("A.txt")));
    EXPECT_TRUE(samePathCaseBlind(tmp.filePath(QStringLiteral("a.txt")),
                                  tmp.filePath(QStringLiteral("A.TXT"))));
}
