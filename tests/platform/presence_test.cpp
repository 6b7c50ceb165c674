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

// Each case makes one name, then checks what presence reports for it (kind, error number, whether
// the name itself is a link) and what readregular makes of the same name. Only a missing entry is
// Absent, even when its folder is missing too. Every other failure to look is Failed with the
// system's error; for example, a name under a regular file gives ENOTDIR.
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
        // Whether the name itself is a symbolic link. It is set for the link to the file, the
        // dangling link and the loop, whatever each leads to.
        bool link;
        // What readregular returns for the same name. A dangling link reads as Missing, just like
        // nothing at all, while a loop or a bad path is Unreadable rather than Missing.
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
             // The pipe has no writer, so readregular must answer NotRegular at once; an open for
             // reading that waited on a FIFO with no writer would hang the test.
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
    // Two hits, one for each presence call above: each call looks at the name once, and the hook
    // counts that look.
    EXPECT_EQ(look.hits(), 2);
}

// listfolder returns 0 or the error number and fills names. The missing name and the plain file
// give the system's own ENOENT and ENOTDIR.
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
        // With the listing hooked to fail, EIO comes back and names is left empty, so a failed
        // listing hands back no names.
        const test::FailingLook listing(platform::LookCall::List, d.path(), EIO);
        EXPECT_EQ(platform::listfolder(d.path(), names), EIO);
        EXPECT_TRUE(names.isEmpty());
    }
}

// Each text is two lines joined by CRLF, a Chinese one and a Portuguese one. Both end with the
// error's symbolic name in brackets as glibc's strerrorname_np gives it; EIO, for example, gives
// two lines ending in (EIO).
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

// A file opened to look into it: only what is there is opened (never through
// a link, never waiting on a pipe), its bytes read, its lock refused while
// another open holds one; every failure, the system's or the hook's, comes
// back with its error number.
TEST(LookedFile, OpensReadsAndLocksOrSaysWhyNot)
{
    QTemporaryDir d;
    ASSERT_TRUE(d.isValid());
    const QString file = d.filePath(QStringLiteral("file"));
    ASSERT_TRUE(test::writeFile(file, "12345\nname\n"));
    const QString link = d.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(file, link));
    const QString pipe = d.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    struct Case
    {
        const char *what;
        QString path;
        int openError;
    };
    // The link fails with ELOOP, so an open never follows a link. The pipe opens with 0 even with
    // no writer, so opening does not wait on it.
    const std::vector<Case> opens{
        {"file", file, 0},
        {"nothing", d.filePath(QStringLiteral("none")), ENOENT},
        {"link", link, ELOOP},
        {"pipe, without a writer", pipe, 0},
    };
    for (const Case &c : opens) {
        SCOPED_TRACE(c.what);
        platform::LookedFile f(c.path);
        EXPECT_EQ(f.openError(), c.openError);
        EXPECT_EQ(f.fd() >= 0, c.openError == 0);
    }

    {
        platform::LookedFile f(file);
        QByteArray head;
        // read replaces head rather than appending, and carries on where the last read stopped.
        // Five bytes give 12345; asking for 100 then gives only the 6 bytes left, still with 0.
        EXPECT_EQ(f.read(5, head), 0);
        EXPECT_EQ(head, "12345");
        EXPECT_EQ(f.read(100, head), 0);
        EXPECT_EQ(head, "\nname\n");
        // other is a second open of the same file. While f holds its lock, other's trylock is
        // refused with EWOULDBLOCK instead of waiting.
        platform::LookedFile other(file);
        EXPECT_EQ(f.trylock(), 0);
        EXPECT_EQ(other.trylock(), EWOULDBLOCK);
    }

    struct Failing
    {
        const char *what;
        platform::LookCall call;
        int error;
    };
    const std::vector<Failing> failing{
        {"open", platform::LookCall::Open, EACCES},
        {"read", platform::LookCall::Read, EIO},
        {"lock", platform::LookCall::Lock, ENOLCK},
    };
    for (const Failing &c : failing) {
        SCOPED_TRACE(c.what);
        const test::FailingLook fails(c.call, file, c.error);
        platform::LookedFile f(file);
        // head starts out non-empty so that a failed read can be seen to clear it.
        QByteArray head = "left over";
        const int opened = f.openError();
        const int read = f.read(100, head);
        const int locked = f.trylock();
        // All three calls run whatever fails. A failed open is reported again by read and trylock;
        // a failed read still lets trylock succeed; a failed lock comes after a full read of all
        // 11 bytes.
        EXPECT_EQ(opened, c.call == platform::LookCall::Open ? c.error : 0);
        EXPECT_EQ(read, c.call == platform::LookCall::Lock ? 0 : c.error);
        EXPECT_EQ(locked, c.call == platform::LookCall::Read ? 0 : c.error);
        EXPECT_EQ(head, c.call == platform::LookCall::Lock ? QByteArray("12345\nname\n") : QByteArray());
        // One hit only: after a failed open, read and trylock do not try to open again.
        EXPECT_EQ(fails.hits(), 1);
    }
}
