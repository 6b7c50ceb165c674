#include "platform/fileset.h"
#include "platform/presence.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace r56::platform {

namespace {

constexpr char kNewMark[] = ".r56new-";
constexpr char kOldMark[] = ".r56old-";
constexpr char kSetMark[] = ".r56set-";
constexpr char kHeader[] = "r56set 1";
constexpr char kEnd[] = "end";
constexpr char kUndo[] = "undo";
// The journal of a folder emptied for room: its old files are gone and
// their copies (named on the "K" lines before it) are whole.
constexpr char kKept[] = "kept";
// Beside the copies: the folder they were taken from and its journal.
constexpr char kRoomNote[] = ".r56room";
// A journal names a few files; anything longer is not one of ours.
constexpr qint64 kMaxJournal = 64 * 1024;

FileSet::Hook &hook()
{
    static FileSet::Hook h;
    return h;
}

QByteArray local(const QString &path) { return QFile::encodeName(path); }

// lstat: what the name itself is, a link not followed.
bool lstatOf(const QString &path, struct stat &st)
{
    return ::lstat(local(path).constData(), &st) == 0;
}

bool exists(const QString &path)
{
    struct stat st;
    return lstatOf(path, st);
}

// The system's error of the first call that failed while a recovery on
// this thread finished or undid a set: the reason its reader is told.
thread_local int t_recoveryError = 0;

// Keeps `errno` as the recovery's reason when it is the first; false.
bool recoveryFailed()
{
    if (t_recoveryError == 0)
        t_recoveryError = errno ? errno : EIO;
    return false;
}

// Whether a name is there for a recovery that acts on the answer: 1 it is,
// 0 the system says it is not (ENOENT), -1 the look failed (nobody knows).
int lookAt(const QString &path)
{
    const Presence there = presence(path);
    if (!there.failed())
        return there.absent() ? 0 : 1;
    errno = there.error;
    recoveryFailed();
    return -1;
}

bool renameOver(const QString &from, const QString &to)
{
    return std::rename(local(from).constData(), local(to).constData()) == 0 || recoveryFailed();
}

bool removeName(const QString &path)
{
    return ::unlink(local(path).constData()) == 0 || errno == ENOENT || recoveryFailed();
}

QString suffix()
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
    return s;
}

// Creates a new file of the form base + mark + random, open for writing,
// with `mode` (before the umask) — the name no file had.
int createUnique(const QString &folder, const QString &base, const char *mark, mode_t mode,
                 QString &name)
{
    for (int tries = 0; tries < 100; ++tries) {
        name = base + QLatin1String(mark) + suffix();
        const int fd = ::open(local(QDir(folder).filePath(name)).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A working file of the set marked `mark`: base + kind + mark.
QString markedName(const QString &base, const char *kind, const QString &mark)
{
    return base + QLatin1String(kind) + mark;
}

// Creates the temporary of `base`, open for writing, with `mode`. A file
// already there under its name is a leftover of a set long gone (no live set
// has the mark: this one's journal has it), so it makes way; the same for a
// second name below.
int createMarked(const QString &folder, const QString &base, const QString &mark, mode_t mode,
                 QString &name)
{
    name = markedName(base, kNewMark, mark);
    const QByteArray path = local(QDir(folder).filePath(name));
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST && ::unlink(path.constData()) == 0)
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return fd;
}

// Whether a failed link says that the file system makes no second names
// (a diskette's FAT), rather than that the call failed.
bool nolinks(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// A second name for an existing file (a hard link): nothing is copied.
// Empty where none was made: `error` then holds the call's errno.
QString linkMarked(const QString &folder, const QString &base, const QString &mark, int &error)
{
    const QString name = markedName(base, kOldMark, mark);
    const QByteArray from = local(QDir(folder).filePath(base));
    const QByteArray to = local(QDir(folder).filePath(name));
    if (::link(from.constData(), to.constData()) == 0)
        return name;
    if (errno == EEXIST && ::unlink(to.constData()) == 0 && ::link(from.constData(), to.constData()) == 0)
        return name;
    error = errno;
    return {};
}

// Whether `fd` is the file `path` names now (a name not removed or replaced
// since the file was opened).
bool isNamed(int fd, const QString &path)
{
    struct stat open, named;
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && lstatOf(path, named)
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The advisory lock of a journal: held by the set that commits it, for the
// length of the commit. Only a lock another open file holds counts as held;
// a file system that keeps no locks holds none.
bool lockJournal(int fd, bool wait)
{
    int r;
    do
        r = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (r != 0 && errno == EINTR);
    return r == 0 || errno != EWOULDBLOCK;
}

// The mark of a working file or journal name (after its kind), or empty.
QString markOf(const QString &name, const char *kind)
{
    const qsizetype at = name.lastIndexOf(QLatin1String(kind));
    return at < 0 ? QString() : name.mid(at + qsizetype(std::strlen(kind)));
}

// One line of a journal: a rename of `temp` over `target` or, with an empty
// `temp`, the removal of `target`. `old` is the target's second name; "-"
// when there was no file, "!" when it had one but no second name could be
// made (a file system without links).
struct Line
{
    QString temp;
    QString target;
    QString old;
};

QByteArray journalText(const QList<Line> &lines, bool header = true)
{
    QByteArray out = header ? QByteArray(kHeader) + '\n' : QByteArray();
    for (const Line &l : lines) {
        out += l.temp.isEmpty() ? "D" : "R";
        if (!l.temp.isEmpty())
            out += '\t' + l.temp.toUtf8();
        out += '\t' + l.target.toUtf8() + '\t' + l.old.toUtf8() + '\n';
    }
    out += QByteArray(kEnd) + '\n';
    return out;
}

bool plainName(const QString &n)
{
    return !n.isEmpty() && !n.contains(QLatin1Char('/')) && n != QLatin1String(".")
        && n != QLatin1String("..");
}

enum class JournalState { Broken, Complete, Undo };

// A file of a folder emptied for room and its copy (an absolute path).
struct Kept
{
    QString target;
    QString copy;
};

JournalState parseJournal(const QByteArray &text, QList<Line> &lines, QList<Kept> &kept, bool &emptied)
{
    QList<QByteArray> rows = text.split('\n');
    // A line cut short by a kill is no line.
    if (!text.endsWith('\n'))
        rows.removeLast();
    if (rows.isEmpty() || rows.first() != kHeader)
        return JournalState::Broken;
    JournalState state = JournalState::Broken;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QByteArray &r = rows[i];
        if (r.isEmpty())
            continue;
        if (state == JournalState::Broken && !emptied && lines.isEmpty()) {
            if (r == kKept) {
                emptied = !kept.isEmpty();
                continue;
            }
            const QList<QByteArray> f = r.split('\t');
            if (f.size() == 3 && f[0] == "K") {
                const Kept k{QString::fromUtf8(f[1]), QString::fromUtf8(f[2])};
                if (plainName(k.target) && QDir::isAbsolutePath(k.copy))
                    kept << k;
                continue;
            }
        }
        if (state == JournalState::Broken && r == kEnd) {
            state = JournalState::Complete;
            continue;
        }
        if (state == JournalState::Complete && r == kUndo) {
            state = JournalState::Undo;
            continue;
        }
        if (state != JournalState::Broken)
            continue;
        const QList<QByteArray> f = r.split('\t');
        Line l;
        if (f.size() == 4 && f[0] == "R") {
            l = {QString::fromUtf8(f[1]), QString::fromUtf8(f[2]), QString::fromUtf8(f[3])};
            if (!plainName(l.temp))
                continue;
        } else if (f.size() == 3 && f[0] == "D") {
            l = {QString(), QString::fromUtf8(f[1]), QString::fromUtf8(f[2])};
        } else {
            continue;
        }
        if (!plainName(l.target) || l.old.isEmpty())
            continue;
        lines << l;
    }
    return state;
}

bool hasOld(const Line &l) { return l.old != QLatin1String("-") && l.old != QLatin1String("!"); }

// The renames and removals a complete journal names, carried out (again):
// a temporary still there takes its target's name; a file to drop goes. A
// temporary that could not be looked at is not taken for one renamed
// already: false, and the journal stays for the next reader.
bool redo(const QDir &dir, const QList<Line> &lines)
{
    bool ok = true;
    for (const Line &l : lines) {
        if (!l.temp.isEmpty()) {
            const int there = lookAt(dir.filePath(l.temp));
            if (there < 0 || (there > 0 && !renameOver(dir.filePath(l.temp), dir.filePath(l.target))))
                ok = false;
        } else if (!removeName(dir.filePath(l.target))) {
            ok = false;
        }
    }
    if (!ok)
        return false;
    for (const Line &l : lines) {
        if (hasOld(l))
            removeName(dir.filePath(l.old));
    }
    return true;
}

// Puts every old file back under its name; a target that had no file before
// loses the new one. A name that could not be looked at is left with its
// line as it is (false): acting on it might put the wrong file in place.
bool undo(const QDir &dir, const QList<Line> &lines)
{
    bool ok = true;
    for (const Line &l : lines) {
        const QString target = dir.filePath(l.target);
        if (hasOld(l)) {
            // A rename between two names of one file does nothing: the
            // second name then goes by itself.
            const int there = lookAt(dir.filePath(l.old));
            if (there < 0) {
                ok = false;
                continue;
            }
            if (there > 0 && !renameOver(dir.filePath(l.old), target))
                ok = false;
            else
                removeName(dir.filePath(l.old));
        } else if (l.old == QLatin1String("-") && !l.temp.isEmpty()) {
            const int there = lookAt(dir.filePath(l.temp));
            if (there < 0) {
                ok = false;
                continue;
            }
            if (there == 0)
                removeName(target); // it came with the new set
        }
        if (!l.temp.isEmpty())
            removeName(dir.filePath(l.temp));
    }
    return ok;
}

// Writes the whole of `bytes` to `fd`.
bool writeAll(int fd, QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// The same, then flushed to the disk.
bool writeAllSync(int fd, QByteArrayView bytes) { return writeAll(fd, bytes) && ::fsync(fd) == 0; }

// Gives the file open as `fd` the times of `st` (a copy of that file). The
// time a file was last written is what its readers go by: the checker prints
// the list file's as the export's date.
bool keeptimes(int fd, const struct stat &st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::futimens(fd, times) == 0;
}

// A complete copy of the regular file `from` in a new file `to`, on the disk,
// with the times of `from`.
bool copyfile(const QString &from, const QString &to)
{
    const int in = ::open(local(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    const int out = ok ? ::open(local(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666) : -1;
    ok = ok && out >= 0;
    qint64 copied = 0;
    char buf[64 * 1024];
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        ok = writeAll(out, QByteArrayView(buf, n));
        copied += n;
    }
    // Flushed once, whole.
    ok = ok && copied == st.st_size && keeptimes(out, st) && ::fsync(out) == 0;
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    ::close(in);
    return ok;
}

// The folder of the copies a journal names, when it is one that this set
// made: named by the set's mark, holding every copy under its file's name,
// and a note there names this folder and this journal. Empty otherwise (a
// journal made elsewhere, or one that names files it has no business with:
// nothing is taken from there or removed).
QString copiesfolder(const QDir &dir, const QString &journal, const QString &mark, const QList<Kept> &kept)
{
    if (kept.isEmpty())
        return {};
    const QString folder = QFileInfo(kept.first().copy).absolutePath();
    if (QFileInfo(folder).fileName() != mark)
        return {};
    for (const Kept &k : kept) {
        const QFileInfo ci(k.copy);
        if (ci.absolutePath() != folder || ci.fileName() != k.target)
            return {};
    }
    QFile note(QDir(folder).filePath(QLatin1String(kRoomNote)));
    struct stat ns, here, there;
    if (!lstatOf(note.fileName(), ns) || !S_ISREG(ns.st_mode) || ns.st_size > kMaxJournal
        || !note.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> said = note.readAll().split('\n');
    if (said.size() < 2 || QString::fromUtf8(said[1]) != journal)
        return {};
    if (::stat(local(QString::fromUtf8(said[0])).constData(), &there) != 0
        || ::stat(local(dir.absolutePath()).constData(), &here) != 0 || here.st_dev != there.st_dev
        || here.st_ino != there.st_ino)
        return {};
    return folder;
}

// The old files of a folder emptied for room put back from their copies in
// `copies`: first the new set's temporaries go (there is no room for both),
// then each file that is not there takes its copy (a temporary first, then
// the rename). False when one could not be put back.
bool putback(const QDir &dir, const QString &copies, const QString &mark, const QList<Kept> &kept)
{
    if (copies.isEmpty())
        return false;
    const QString ours = QLatin1String(kNewMark) + mark;
    for (const QString &n : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (n.endsWith(ours))
            removeName(dir.filePath(n));
    bool ok = true;
    for (const Kept &k : kept) {
        const QString target = dir.filePath(k.target);
        if (exists(target))
            continue; // never taken off
        const QString temp = dir.filePath(markedName(k.target, kNewMark, mark));
        if (!copyfile(QDir(copies).filePath(k.target), temp) || !renameOver(temp, target)) {
            removeName(temp);
            ok = false;
        }
    }
    // Put back only once the folder says so on the medium.
    return syncfolder(dir.absolutePath()) ? ok : recoveryFailed();
}

// The folder of a set's copies goes when it is empty, and the folder that
// holds it when nothing else is left there. A folder with something else in
// it is none of the set's business any more and stays. False when the
// system would not remove an empty one.
bool dropfolder(const QString &folder)
{
    if (::rmdir(local(folder).constData()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)
        return recoveryFailed();
    ::rmdir(local(QFileInfo(folder).absolutePath()).constData());
    return true;
}

// The copies and their folder go; what a kill left there of the copies' own
// set first. The note goes after every copy, so that a reader that finds the
// journal again finds the copies by it. False when one of them stays: the
// journal that names them then stays too, for the next reader to finish.
bool dropcopies(const QString &copies, const QList<Kept> &kept)
{
    if (copies.isEmpty())
        return true;
    // The copies' own set is settled in passing: its failure is the reason
    // told, unless this recovery has met one already.
    const int outer = t_recoveryError;
    bool ok = recoverfolder(copies);
    if (outer)
        t_recoveryError = outer;
    const QDir c(copies);
    for (const Kept &k : kept)
        ok = removeName(c.filePath(k.target)) && ok;
    return ok && removeName(c.filePath(QLatin1String(kRoomNote))) && dropfolder(copies);
}

} // namespace

bool syncfolder(const QString &folder)
{
    if (const int made = hookederror(LookCall::Flush, folder)) {
        errno = made;
        return false;
    }
    const int fd = ::open(local(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems cannot flush a folder; the renames are still made.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return ok;
}

QString failedpath(const FileSet &set)
{
    return set.failedfile().isEmpty() ? set.folder() : set.failedfile();
}

bool isfilesetname(const QString &name)
{
    return name.contains(QLatin1String(kNewMark)) || name.contains(QLatin1String(kOldMark))
        || name.contains(QLatin1String(kSetMark));
}

// ------------------------------------------------------------------ the set

struct FileSet::Entry
{
    QString target; // file name in the folder
    QString temp;   // file name in the folder
    QString old;    // "-", "!" or the second name
    QFile file;
};

void FileSet::setHook(Hook h) { hook() = std::move(h); }

FileSet::FileSet(const QString &folder, const QString &tag)
    : m_folder(QDir::cleanPath(QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).absoluteFilePath())),
      m_tag(tag.isEmpty() ? QStringLiteral("r56") : tag)
{
}

FileSet::~FileSet()
{
    if (!m_committed && !m_left)
        discard();
}

bool FileSet::fail(const QString &why, const QString &file, int error, bool reading)
{
    if (!m_failed) {
        m_error = why;
        m_errorfile = file;
        m_errno = error;
        m_errorread = reading;
    }
    m_failed = true;
    return false;
}

bool FileSet::refuse(const QString &file, int error, bool reading)
{
    return fail(QStringLiteral("refused: ") + file, file, error, reading);
}

QString FileSet::failuretext() const
{
    if (!m_failed)
        return {};
    const QString file = m_errorfile.isEmpty() ? m_folder : m_errorfile;
    return m_errorread ? unreadabletext(file, m_errno ? m_errno : EIO) : unwrittentext(file, m_errno);
}

void FileSet::step(Step s, int index)
{
    if (hook()) {
        try {
            hook()(s, index);
        } catch (const Killed &) {
            leave();
            throw;
        }
    }
}

void FileSet::leave()
{
    // As a kill: nothing more is done, nothing is cleaned up.
    m_left = true;
    for (auto &e : m_entries)
        e->file.close();
    // A killed program holds no lock any more; its journal stays.
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
    m_journal.clear();
}

bool FileSet::makeroom(const QStringList &names, const QString &keepfolder)
{
    if (m_failed)
        return false;
    if (!m_entries.isEmpty() || !m_kept.isEmpty())
        return fail(QStringLiteral("room made after the set began: ") + m_folder, m_folder, 0);
    const QDir dir(m_folder);
    QStringList present;
    for (const QString &t : names) {
        const QString name = QFileInfo(t).fileName();
        struct stat st;
        if (!plainName(name) || present.contains(name))
            continue;
        if (!lstatOf(dir.filePath(name), st)) {
            const int error = errno;
            if (error == ENOENT)
                continue;
            return fail(QStringLiteral("cannot read ") + dir.filePath(name), dir.filePath(name), error, true);
        }
        if (!S_ISREG(st.st_mode))
            return fail(QStringLiteral("not a regular file: ") + dir.filePath(name), dir.filePath(name), 0);
        present << name;
    }
    if (present.isEmpty())
        return true;
    if (!begin())
        return false;
    // A folder of this mark is a leftover of a set long gone (this set's
    // journal has the mark).
    const QString copies = QDir(QDir(keepfolder).absolutePath()).filePath(m_mark);
    QDir(copies).removeRecursively();
    if (!QDir().mkpath(copies)) {
        const int error = errno;
        dropfolder(copies); // what mkpath made of it
        return fail(QStringLiteral("cannot create a file in ") + copies, copies, error);
    }
    m_keepfolder = copies;
    m_kept = present;
    QList<Kept> kept;
    for (const QString &n : present)
        kept << Kept{n, QDir(copies).filePath(n)};
    // Copies that could not all go stay named by the journal, which then
    // stays for the next reader (discard).
    auto dropall = [&] {
        if (dropcopies(copies, kept))
            m_kept.clear();
    };
    // 1. The note that ties the copies to this folder and this journal,
    // then the journal names them before they are made, so that the next
    // reader removes what a kill left of them.
    const int note = ::open(local(QDir(copies).filePath(QLatin1String(kRoomNote))).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    const bool noted = note >= 0
        && writeAllSync(note, (m_folder + QLatin1Char('\n') + m_journal + QLatin1Char('\n')).toUtf8());
    if (note >= 0)
        ::close(note);
    if (!noted || !syncfolder(copies)) {
        const int error = errno;
        dropall();
        return fail(QStringLiteral("cannot write in ") + copies, copies, error);
    }
    QByteArray text = QByteArray(kHeader) + '\n';
    for (const Kept &k : kept)
        text += "K\t" + k.target.toUtf8() + '\t' + k.copy.toUtf8() + '\n';
    if (!writeAllSync(m_lock, text) || !syncfolder(m_folder)) {
        const int error = errno;
        dropall();
        return fail(QStringLiteral("cannot write in ") + m_folder, m_folder, error);
    }
    // 2. The copies, whole, as a set of their own.
    QString why, whyfile;
    int whyerror = 0;
    bool whyread = false;
    {
        FileSet keep(copies, QStringLiteral("keep"));
        bool ok = true;
        for (const QString &n : present)
            ok = ok && keep.stagecopy(n, dir.filePath(n), Times::Kept);
        try {
            ok = ok && keep.commit();
        } catch (const Killed &) {
            leave();
            throw;
        }
        if (!ok)
            keep.discard();
        if (!ok) {
            why = keep.error().isEmpty() ? QStringLiteral("cannot write in ") + copies : keep.error();
            whyfile = keep.failedfile().isEmpty() ? copies : keep.failedfile();
            whyerror = keep.systemerror();
            whyread = keep.m_errorread;
        }
    }
    if (!why.isNull()) {
        dropall();
        return fail(why, whyfile, whyerror, whyread);
    }
    // 3. The journal says they are whole: from here on the old files may
    // leave the folder, and come back from the copies.
    if (!writeAllSync(m_lock, QByteArray(kKept) + '\n') || !syncfolder(m_folder)) {
        const int error = errno;
        dropall();
        return fail(QStringLiteral("cannot write in ") + m_folder, m_folder, error);
    }
    m_emptied = true;
    step(Step::Copied);
    // 4. The old files go.
    int index = 0;
    for (const QString &n : present) {
        if (!removeName(dir.filePath(n)))
            return fail(QStringLiteral("cannot remove ") + dir.filePath(n), dir.filePath(n), errno); // the discard puts back
        step(Step::Emptied, index++);
    }
    if (!syncfolder(m_folder))
        return fail(QStringLiteral("cannot write in ") + m_folder, m_folder, errno);
    return true;
}

bool FileSet::givebackkept()
{
    if (m_kept.isEmpty())
        return true;
    QList<Kept> kept;
    for (const QString &n : std::as_const(m_kept))
        kept << Kept{n, QDir(m_keepfolder).filePath(n)};
    if (m_emptied && !putback(QDir(m_folder), m_keepfolder, m_mark, kept))
        return false;
    if (!dropcopies(m_keepfolder, kept))
        return false;
    m_kept.clear();
    m_emptied = false;
    return true;
}

bool FileSet::begin()
{
    if (m_lock >= 0)
        return true;
    if (m_failed)
        return false;
    for (int tries = 0; tries < 100; ++tries) {
        QString name;
        const int fd = createUnique(m_folder, m_tag, kSetMark, 0644, name);
        if (fd < 0)
            return fail(QStringLiteral("cannot create a file in ") + m_folder, m_folder, errno);
        // Between the making and the lock a reader may have taken the empty
        // journal for one a killed commit left, and removed it; the lock is
        // then on a file no one finds, and another journal is made.
        lockJournal(fd, true);
        if (isNamed(fd, QDir(m_folder).filePath(name))) {
            m_lock = fd;
            m_journal = name;
            m_mark = markOf(name, kSetMark);
            return true;
        }
        ::close(fd);
    }
    return fail(QStringLiteral("cannot create a file in ") + m_folder, m_folder, 0);
}

void FileSet::endjournal(bool remove)
{
    if (remove && !m_journal.isEmpty())
        removeName(QDir(m_folder).filePath(m_journal));
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
    m_journal.clear();
}

QFile *FileSet::stage(const QString &target)
{
    const QFileInfo ti(QDir(m_folder).filePath(target));
    const QString name = ti.fileName();
    if (QDir::cleanPath(ti.absolutePath()) != m_folder || !plainName(name)) {
        fail(QStringLiteral("not in the folder: ") + target, target, 0);
        return nullptr;
    }
    for (const auto &e : std::as_const(m_entries)) {
        if (e->target == name) {
            fail(QStringLiteral("staged twice: ") + name, ti.absoluteFilePath(), 0);
            return nullptr;
        }
    }
    struct stat st;
    mode_t mode = 0666; // less the umask
    const bool existed = lstatOf(ti.absoluteFilePath(), st);
    if (existed) {
        if (!S_ISREG(st.st_mode)) {
            fail(QStringLiteral("not a regular file: ") + ti.absoluteFilePath(), ti.absoluteFilePath(), 0);
            return nullptr;
        }
        mode = st.st_mode & 07777;
    }
    if (!begin())
        return nullptr;
    auto e = std::make_shared<Entry>();
    e->target = name;
    e->old = existed ? QStringLiteral("!") : QStringLiteral("-");
    const int fd = createMarked(m_folder, name, m_mark, mode, e->temp);
    if (fd < 0) {
        fail(QStringLiteral("cannot create a file in ") + m_folder, ti.absoluteFilePath(), errno);
        return nullptr;
    }
    // The umask does not narrow what the old file had.
    if (existed)
        ::fchmod(fd, mode);
    if (!e->file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const int error = errno;
        ::close(fd);
        removeName(QDir(m_folder).filePath(e->temp));
        fail(QStringLiteral("cannot open a new file in ") + m_folder, ti.absoluteFilePath(), error);
        return nullptr;
    }
    m_entries << e;
    return &e->file;
}

bool FileSet::stagebytes(const QString &target, QByteArrayView bytes)
{
    QFile *f = stage(target);
    if (!f)
        return false;
    return finish(f, f->write(bytes.data(), bytes.size()) == bytes.size());
}

bool FileSet::stagecopy(const QString &target, const QString &source, Times times)
{
    QFile in(source);
    struct stat st;
    if (::stat(local(source).constData(), &st) != 0)
        return fail(QStringLiteral("cannot read ") + source, source, errno, true);
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("not a regular file: ") + source, source, 0, true);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read ") + source, source, errno, true);
    QFile *f = stage(target);
    if (!f)
        return false;
    qint64 copied = 0;
    QByteArray buf(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0)
            return fail(QStringLiteral("cannot read ") + source, source, errno, true);
        if (n == 0)
            break;
        if (f->write(buf.constData(), n) != n)
            return finish(f, false);
        copied += n;
    }
    // A file that changed size while it was copied is no whole copy.
    if (copied != st.st_size)
        return fail(QStringLiteral("cannot read ") + source, source, 0, true);
    // The times go on after the last byte: a write sets them anew.
    if (times == Times::Kept && (!f->flush() || !keeptimes(f->handle(), st)))
        return finish(f, false);
    return finish(f, true);
}

void FileSet::drop(const QString &target)
{
    const QString name = QFileInfo(target).fileName();
    if (plainName(name) && !m_drops.contains(name))
        m_drops << name;
}

bool FileSet::finish(QFile *f, bool written)
{
    // The error of the write that failed, before anything else can change it.
    int error = written ? 0 : (errno ? errno : EIO);
    if (written && finish(f))
        return true;
    if (written)
        error = errno ? errno : EIO;
    else if (f)
        f->close();
    QString target;
    for (const auto &e : std::as_const(m_entries))
        if (&e->file == f)
            target = QDir(m_folder).filePath(e->target);
    const std::lock_guard<std::mutex> hold(m_failing);
    return fail(QStringLiteral("cannot write ") + target, target.isEmpty() ? m_folder : target, error);
}

bool FileSet::finish(QFile *f)
{
    if (!f || !f->isOpen())
        return f && f->error() == QFileDevice::NoError;
    bool ok = f->flush() && f->error() == QFileDevice::NoError;
    if (ok && ::fsync(f->handle()) != 0)
        ok = false;
    f->close();
    return ok && f->error() == QFileDevice::NoError;
}

void FileSet::discard()
{
    // A set left for the next reader (as a kill leaves it) is that reader's
    // to settle: nothing of it is thrown away here.
    if (m_left)
        return;
    // A set thrown away, even in part, commits nothing any more.
    if (!m_committed)
        fail(QStringLiteral("discarded"), m_folder, 0);
    const QDir dir(m_folder);
    for (auto &e : m_entries) {
        e->file.close();
        removeName(dir.filePath(e->temp));
        if (e->old != QLatin1String("-") && e->old != QLatin1String("!"))
            removeName(dir.filePath(e->old));
    }
    m_entries.clear();
    m_drops.clear();
    // A folder emptied for room gets its old files back; where they cannot
    // all come back, the journal stays for the next reader to finish that.
    endjournal(givebackkept());
}

bool FileSet::commit()
{
    const QDir dir(m_folder);
    if (m_failed || m_committed || !begin()) {
        discard();
        return false;
    }
    // 1. Every new file completely on the disk.
    for (auto &e : m_entries) {
        if (!finish(&e->file)) {
            fail(QStringLiteral("cannot write ") + dir.filePath(e->target), dir.filePath(e->target), errno);
            discard();
            return false;
        }
    }
    step(Step::Staged);

    // 2. Second names for the old files. A file system without them (a
    // diskette's) commits without: the undo then has no old file to put
    // back. Any other failure stops the set, which could not be undone.
    QList<Line> lines;
    auto dropOlds = [&] {
        for (const Line &l : lines)
            if (hasOld(l))
                removeName(dir.filePath(l.old));
    };
    auto stop = [&](const QString &why, const QString &file, int error, bool reading = false) {
        fail(why, file, error, reading);
        dropOlds();
        discard();
        return false;
    };
    for (auto &e : m_entries) {
        if (e->old == QLatin1String("!")) {
            int error = 0;
            const QString l = linkMarked(m_folder, e->target, m_mark, error);
            if (!l.isEmpty())
                e->old = l;
            else if (!nolinks(error))
                return stop(QStringLiteral("cannot keep ") + dir.filePath(e->target), dir.filePath(e->target), error);
        }
        lines << Line{e->temp, e->target, e->old};
    }
    for (const QString &d : std::as_const(m_drops)) {
        struct stat st;
        if (!lstatOf(dir.filePath(d), st)) {
            if (errno == ENOENT)
                continue;
            return stop(QStringLiteral("cannot look at ") + dir.filePath(d), dir.filePath(d), errno, true);
        }
        if (!S_ISREG(st.st_mode))
            return stop(QStringLiteral("not a regular file: ") + dir.filePath(d), dir.filePath(d), 0);
        int error = 0;
        const QString old = linkMarked(m_folder, d, m_mark, error);
        if (old.isEmpty() && !nolinks(error))
            return stop(QStringLiteral("cannot keep ") + dir.filePath(d), dir.filePath(d), error);
        lines << Line{QString(), d, old.isEmpty() ? QStringLiteral("!") : old};
    }
    step(Step::Linked);

    // 3. The journal (made and locked with the set's first file).
    if (!writeAllSync(m_lock, journalText(lines, m_kept.isEmpty())) || !syncfolder(m_folder)) {
        fail(QStringLiteral("cannot write in ") + m_folder, m_folder, errno);
        dropOlds();
        discard();
        return false;
    }
    step(Step::Journaled);

    // 4. The renames and removals.
    bool ok = true;
    int index = 0;
    QString failedname;
    int failederror = 0;
    for (auto &e : m_entries) {
        if (!renameOver(dir.filePath(e->temp), dir.filePath(e->target))) {
            failederror = errno;
            failedname = dir.filePath(e->target);
            ok = false;
            break;
        }
        step(Step::Renamed, index++);
    }
    if (ok) {
        index = 0;
        for (const QString &d : std::as_const(m_drops)) {
            if (!removeName(dir.filePath(d))) {
                failederror = errno;
                failedname = dir.filePath(d);
                ok = false;
                break;
            }
            step(Step::Dropped, index++);
        }
    }
    if (!ok) {
        // The old set comes back. The journal says so first, so that a kill
        // during the undo is undone the same way at the next open.
        fail(QStringLiteral("cannot replace the files in ") + m_folder, failedname, failederror);
        // A journal that cannot say so stays as it stands, and nothing is
        // put back here: an undo cut short under a journal that says the set
        // is complete would be carried on by the next reader as renames over
        // the files already put back. The next reader settles the set whole.
        if (!writeAllSync(m_lock, QByteArray(kUndo) + '\n')) {
            leave();
            return false;
        }
        // Where the old files cannot all be put back, the journal stays for
        // the next reader to finish the undo.
        const bool undone = undo(dir, lines);
        endjournal(givebackkept() && undone);
        syncfolder(m_folder);
        m_entries.clear();
        m_drops.clear();
        return false;
    }
    // Renames that may not be on the medium are no commit: the journal stays
    // for the next reader, which makes them again and finishes the set.
    if (!syncfolder(m_folder)) {
        fail(QStringLiteral("cannot flush ") + m_folder, m_folder, errno);
        leave();
        return false;
    }

    // 5. Done. The old files go side by side: freeing a large file's blocks
    // takes a while.
    {
        std::vector<std::thread> removers;
        for (const Line &l : lines)
            if (hasOld(l))
                removers.emplace_back([p = dir.filePath(l.old)] { removeName(p); });
        for (std::thread &t : removers)
            t.join();
    }
    step(Step::Released);
    // The copies of a folder emptied for room are no longer needed. They go
    // before the journal: a reader that finds it drops what is left of them.
    m_emptied = false;
    const bool dropped = givebackkept();
    endjournal(dropped);
    m_committed = true;
    m_entries.clear();
    m_drops.clear();
    if (dropped && !syncfolder(m_folder))
        return fail(QStringLiteral("cannot flush ") + m_folder, m_folder, errno);
    step(Step::Done);
    return true;
}

// ------------------------------------------------------------------ recovery

namespace {

// A journal a reader holds, open and locked, while it settles the set.
struct OpenJournal
{
    int fd = -1;
    ~OpenJournal()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Nothing when the read failed: a journal read in part could pass for one
// cut short by a kill, and its set would be undone though it stands.
std::optional<QByteArray> readJournal(int fd, int &error)
{
    QByteArray text;
    char buf[4096];
    while (text.size() < kMaxJournal) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(buf, n);
    }
    return text.left(kMaxJournal);
}

// The marks of the journals in `dir` now; nothing when the folder could not
// be listed (then nobody knows which sets have begun).
std::optional<QStringList> journalMarks(const QDir &dir)
{
    QStringList names;
    if (listfolder(dir.path(), names) != 0)
        return std::nullopt;
    QStringList marks;
    for (const QString &n : names)
        if (n.contains(QLatin1String(kSetMark)))
            marks << markOf(n, kSetMark);
    return marks;
}

} // namespace

bool recoverfolder(const QString &folder, const RecoveryScope &scope, Recovery *outcome)
{
    using Clock = std::chrono::steady_clock;
    t_recoveryError = 0;
    Recovery ignored;
    Recovery &out = outcome ? *outcome : ignored;
    out = {};
    std::optional<Clock::time_point> deadline;
    bool waitedout = false;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // Only a folder the system says is not there holds nothing to settle; one
    // that could not be looked at or listed may hold a half-done set: it is
    // not settled, and its reader reads nothing there.
    const Presence there = presence(dir.path());
    if (there.failed() && there.error != ENOTDIR) { // a path through a file holds no folder
        out.unreadable = there.error;
        return false;
    }
    if (there.kind != Presence::Folder)
        return true;
    QStringList names;
    if (const int failed = listfolder(dir.path(), names)) {
        out.unreadable = failed;
        return false;
    }
    bool ok = true;
    bool any = false;
    QStringList keep;  // files named by journals not carried out (now)
    QStringList marks; // the marks of sets left as they are
    for (const QString &n : names) {
        const qsizetype at = n.lastIndexOf(QLatin1String(kSetMark));
        if (at < 0)
            continue;
        const QString mark = markOf(n, kSetMark);
        const bool inScope = scope.tag.isEmpty() || n.left(at) == scope.tag;
        const QString path = dir.filePath(n);
        struct stat st;
        if (!lstatOf(path, st) || !S_ISREG(st.st_mode) || st.st_size > kMaxJournal)
            continue; // not one of ours
        OpenJournal j{::open(local(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
        if (j.fd < 0) {
            // Ours, but what it says cannot be known: the folder may be mixed.
            if (inScope)
                recoveryFailed();
            ok = ok && !inScope;
            marks << mark;
            continue;
        }
        // Locked: a live program is committing the set at this moment (or
        // another reader is settling it); it is theirs to finish. A reader
        // of the set's files waits a moment for that to end.
        if (!lockJournal(j.fd, false)) {
            bool got = false;
            if (inScope && scope.wait > 0) {
                if (!deadline)
                    deadline = Clock::now() + std::chrono::milliseconds(scope.wait);
                while (!got && Clock::now() < *deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    got = lockJournal(j.fd, false);
                }
                waitedout = !got;
            }
            if (!got) {
                marks << mark;
                continue;
            }
            // Its files changed meanwhile.
            any = true;
            out.changed = true;
        }
        // Settled and gone since the folder was listed.
        if (!isNamed(j.fd, path))
            continue;
        QList<Line> lines;
        QList<Kept> kept;
        bool emptied = false;
        int unread = 0;
        const std::optional<QByteArray> said = readJournal(j.fd, unread);
        if (!said) {
            // What it says cannot be known now: the folder may be mixed.
            ok = ok && !inScope;
            if (inScope)
                out.unreadable = unread;
            marks << mark;
            continue;
        }
        const JournalState state = parseJournal(*said, lines, kept, emptied);
        if (!inScope) {
            // Another set's: its files stay as they are.
            for (const Line &l : lines)
                keep << l.temp << l.old;
            marks << mark;
            continue;
        }
        any = true;
        bool done = true;
        // A folder emptied for room: its old files come from the copies
        // unless the new set is complete; the copies go once it is settled.
        const QString copies = copiesfolder(dir, n, mark, kept);
        if (state == JournalState::Complete) {
            done = redo(dir, lines);
        } else if (state == JournalState::Undo) {
            done = undo(dir, lines) && (!emptied || putback(dir, copies, mark, kept));
        } else if (emptied) {
            done = putback(dir, copies, mark, kept);
        } else {
            // Killed before the journal was complete: nothing was renamed
            // yet. Its files go (those staged before the journal was written
            // carry its mark, below).
            for (const Line &l : lines) {
                if (!l.temp.isEmpty())
                    removeName(dir.filePath(l.temp));
                if (hasOld(l))
                    removeName(dir.filePath(l.old));
            }
        }
        if (state != JournalState::Broken || emptied) {
            out.changed = true;
            // The renames made here are on the medium before the journal
            // that would make them again goes; where the flush fails, the
            // journal stays for the next reader and the failure is told.
            if (done && !syncfolder(dir.absolutePath()))
                done = recoveryFailed();
        }
        // The copies go before the journal that names them. A folder of
        // copies whose note is gone (a kill while they were dropped) goes
        // when it is empty; nothing in it can be told for a copy any more.
        if (done && copies.isEmpty() && !kept.isEmpty()
            && QFileInfo(QFileInfo(kept.first().copy).absolutePath()).fileName() == mark)
            dropfolder(QFileInfo(kept.first().copy).absolutePath());
        if (done && dropcopies(copies, kept) && removeName(path))
            continue;
        ok = false;
        for (const Line &l : lines)
            keep << l.temp << l.old;
        marks << mark;
    }
    // Working files no journal of the listing speaks for are stale, unless a
    // set has begun since the folder was listed: its journal, made before
    // any of its files, is there now.
    std::optional<QStringList> later;
    for (const QString &n : names) {
        const char *kind = n.contains(QLatin1String(kNewMark)) ? kNewMark : kOldMark;
        const qsizetype at = n.lastIndexOf(QLatin1String(kind));
        if (at < 0 || keep.contains(n) || (scope.temporary && !scope.temporary(n.left(at))))
            continue;
        const QString mark = markOf(n, kind);
        if (marks.contains(mark))
            continue;
        if (!later) {
            later = journalMarks(dir);
            if (!later) {
                ok = false; // no file is removed on a listing that failed
                out.unreadable = EIO;
                break;
            }
        }
        if (later->contains(mark))
            continue;
        struct stat st;
        if (lstatOf(dir.filePath(n), st) && S_ISDIR(st.st_mode))
            continue; // a folder of that name is none of ours
        any = true;
        if (!removeName(dir.filePath(n)))
            ok = false;
    }
    // What was removed is gone from the medium too, or the reader is told.
    if (any && !syncfolder(dir.absolutePath()))
        ok = recoveryFailed();
    if (ok && waitedout) {
        out.busy = true;
        return false;
    }
    if (!ok)
        out.stuck = t_recoveryError;
    return ok;
}

QStringList emptiedfolders(const QString &keepfolder)
{
    QStringList out;
    const QDir keep(keepfolder);
    for (const QString &m : keep.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile note(QDir(keep.filePath(m)).filePath(QLatin1String(kRoomNote)));
        if (QFileInfo(note.fileName()).size() > kMaxJournal || !note.open(QIODevice::ReadOnly))
            continue;
        QString folder = QString::fromUtf8(note.readLine());
        if (folder.endsWith(QLatin1Char('\n')))
            folder.chop(1);
        if (!folder.isEmpty() && !out.contains(folder))
            out << folder;
    }
    return out;
}

} // namespace r56::platform
