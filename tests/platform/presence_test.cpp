// What is under a name, asked once: only the system's ENOENT is "not there";
// every other failure to look, list or read is one, with its error number.
#include "platform/presence.h"
#include "platform/regularfile.h"

#include "failinglook.h"
#include "tempdir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <vector>

using namespace r56;
using platform::Presence;

TEST(Presence, EachKindOfNameAndEachFailure)
{
    QTemporaryDir d;
    ASSERT_TRUE(d.isValid());
    const QString file = d.filePath(QStringLiteral("file"));
    ASSERT_TRUE(test::writeFile(file, "x"));
    // A link `name` in the folder, to `target`.
    const auto linked = [&](const char *name, const QString &target) {
        const QString p = d.filePath(QLatin1String(name));
        QFile::link(target, p);
        return p;
    };
    struct Case
    {
        const char *what;
        std::function<QString()> make; // the name to look at
        Presence::Kind kind;
        int error;
        bool link;
        platform::ReadOutcome read;
    };
    const std::vector<Case> cases{
        {"nothing", [&] { return d.filePath(QStringLiteral("none")); }, Presence::Absent, 0, false,
         platform::ReadOutcome::Missing},
        {"in a folder that is not there", [&] { return d.filePath(QStringLiteral("no/none")); },
         Presence::Absent, 0, false, platform::ReadOutcome::Missing},
        {"file", [&] { return file; }, Presence::File, 0, false, platform::ReadOutcome::Ok},
        {"folder", [&] { return d.path(); }, Presence::Folder, 0, false, platform::ReadOutcome::NotRegular},
        {"pipe",
         [&] {
             const QString p = d.filePath(QStringLiteral("pipe"));
             ::mkfifo(QFile::encodeName(p).constData(), 0644);
             return p;
         },
         Presence::Other, 0, false, platform::ReadOutcome::NotRegular},
        {"link to the file", [&] { return linked("tofile", file); }, Presence::File, 0, true,
         platform::ReadOutcome::Ok},
        {"dangling link", [&] { return linked("dangling", d.filePath(QStringLiteral("gone"))); },
         Presence::Dangling, 0, true, platform::ReadOutcome::Missing},
        {"link loop", [&] { return linked("loop", d.filePath(QStringLiteral("loop"))); }, Presence::Failed,
         ELOOP, true, platform::ReadOutcome::Unreadable},
        {"through a file", [&] { return file + QStringLiteral("/inside"); }, Presence::Failed, ENOTDIR, false,
         platform::ReadOutcome::Unreadable},
        {"name too long", [&] { return d.filePath(QString(300, QLatin1Char('n'))); }, Presence::Failed,
         ENAMETOOLONG, false, platform::ReadOutcome::Unreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString p = c.make();
        const Presence got = platform::presence(p);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.error, c.error);
        EXPECT_EQ(got.link, c.link);
        QByteArray bytes;
        EXPECT_EQ(platform::readregular(p, 10, bytes), c.read);
    }
    // A look the system fails (through the hook) is a failure, never absent.
    const test::FailingLook look(platform::LookCall::Look, file, EIO);
    EXPECT_TRUE(platform::presence(file).failed());
    EXPECT_EQ(platform::presence(file).error, EIO);
    EXPECT_EQ(look.hits(), 2);
}

TEST(Presence, AFolderThatCannotBeListedSaysWhy)
{
    QTemporaryDir d;
    ASSERT_TRUE(test::writeFile(d.filePath(QStringLiteral("a")), "x"));
    QStringList names;
    EXPECT_EQ(platform::listfolder(d.path(), names), 0);
    EXPECT_EQ(names, QStringList{QStringLiteral("a")});
    EXPECT_EQ(platform::listfolder(d.filePath(QStringLiteral("none")), names), ENOENT);
    EXPECT_EQ(platform::listfolder(d.filePath(QStringLiteral("a")), names), ENOTDIR);
    {
        const test::FailingLook listing(platform::LookCall::List, d.path(), EIO);
        EXPECT_EQ(platform::listfolder(d.path(), names), EIO);
        EXPECT_TRUE(names.isEmpty());
    }
}

TEST(Presence, TheSystemsErrorIsToldInBothLanguagesWithItsName)
{
    for (int e : {EIO, EACCES, ELOOP, ETIMEDOUT, EXDEV}) {
        SCOPED_TRACE(e);
        const QString t = platform::systemerrortext(e);
        const QStringList lines = t.split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("系統錯誤:")));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Erro do sistema: ")));
        const QString name = QLatin1Char('(') + QString::fromLatin1(::strerrorname_np(e)) + QLatin1Char(')');
        EXPECT_TRUE(lines[0].endsWith(name));
        EXPECT_TRUE(lines[1].endsWith(name));
    }
}
