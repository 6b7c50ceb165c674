#include "shared/declock.h"

#include "platform/casefs.h"
#include "platform/presence.h"
#include "shared/showmsg.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <ctime>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace r56::declock {

namespace {

struct Held
{
    std::unique_ptr<QLockFile> lock;
    QString cmpPath;
};

// Released when the program ends (the lock file goes with it).
Held &held()
{
    static Held h;
    return h;
}

// One name for the same file however it was reached (relative path, links,
// another case of the letters). The folder is resolved, not the file, so that
// a declaration about to be made has the name it will have once it exists.
// A lookup that failed comes with the name looked for: two copies could
// otherwise lock two names of one declaration.
platform::Lookup canonical(const QString &cmpPath)
{
    const platform::Lookup found = platform::resolveCaseBlind(cmpPath);
    const QFileInfo fi(found.path);
    const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return {folder.isEmpty() ? fi.absoluteFilePath() : folder + QLatin1Char('/') + fi.fileName(), found.error, found.where};
}

platform::Lookup lockLookup(const QString &cmpPath)
{
    platform::Lookup lock = canonical(cmpPath);
    lock.path += QStringLiteral(".lck");
    return lock;
}

bool holdsAlready(const QString &path)
{
    const Held &h = held();
    return h.lock && h.lock->fileName() == path && h.lock->isLocked();
}

// A lock file that names no process is given this long to get its content:
// a copy makes the file first and writes who it is a moment later.
constexpr time_t kNamelessSeconds = 5;

Result unusable(const QString &path, Holder *holder, int error, Holder::Taken taken = Holder::Taken::Nothing)
{
    if (holder) {
        *holder = Holder{};
        holder->lockfile = path;
        holder->error = error;
        holder->taken = taken;
    }
    return Result::Unusable;
}

// Whether the first line of a lock file's content names a process.
bool namesProcess(const QByteArray &content)
{
    const qsizetype end = content.indexOf('\n');
    bool ok = false;
    const qint64 pid = (end < 0 ? content : content.left(end)).trimmed().toLongLong(&ok);
    return ok && pid > 0;
}

bool oldEnough(const struct stat &st)
{
    const time_t age = std::time(nullptr) - st.st_mtime;
    return age > kNamelessSeconds || age < -kNamelessSeconds;
}

// Looks at what stands at the lock's name before the lock file is tried:
// anything but a regular file is refused (a pipe would make the lock's read
// wait for ever; a folder or a link would read as a holder for good), and a
// lock file that names no process and is old enough, with no live copy
// holding it, is removed so that it can be taken over. A lock file that names
// a process is left to the lock itself, which takes it over when that
// process is dead.
//
// Nothing is removed on the strength of a call that failed: a lock file this
// copy cannot open, lock or read (another user's copy may hold it, made under
// a umask that lets no one else read it) may be a live copy's, and taking it
// over would let two copies write the same declaration. Such a file refuses
// the open and the save with the system's reason, for as long as it stays.
std::optional<Result> clearway(const QString &path, Holder *holder)
{
    const platform::Presence there = platform::presence(path);
    if (there.failed())
        return unusable(path, holder, there.error);
    if (there.absent())
        return std::nullopt;
    if (there.link)
        return unusable(path, holder, 0, Holder::Taken::Link);
    if (there.kind == platform::Presence::Folder)
        return unusable(path, holder, 0, Holder::Taken::Folder);
    if (!there.isFile())
        return unusable(path, holder, 0, Holder::Taken::Other);

    platform::LookedFile file(path);
    if (file.openError() == ENOENT) // gone since: the way is clear
        return std::nullopt;
    if (file.openError())
        return unusable(path, holder, file.openError());
    struct stat st;
    if (::fstat(file.fd(), &st) != 0)
        return unusable(path, holder, errno);
    if (!S_ISREG(st.st_mode))
        return unusable(path, holder, 0, Holder::Taken::Other);
    QByteArray content;
    if (const int error = file.read(512, content))
        return unusable(path, holder, error);
    if (namesProcess(content) || !oldEnough(st))
        return std::nullopt;
    // A live copy holds its lock file locked for as long as it has it.
    if (const int error = file.trylock()) {
        if (error == EWOULDBLOCK)
            return std::nullopt;
        return unusable(path, holder, error);
    }
    // Still the file looked at (not a new lock another copy made meanwhile).
    const platform::Presence now = platform::presence(path);
    if (now.failed())
        return unusable(path, holder, now.error);
    if (now.absent() || now.link || now.device != quint64(st.st_dev) || now.inode != quint64(st.st_ino))
        return std::nullopt;
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return unusable(path, holder, errno);
    return std::nullopt;
}

// Tries the lock file `path` once; `lock` keeps it when it was taken.
Result take(const QString &path, std::unique_ptr<QLockFile> &lock, Holder *holder)
{
    if (const std::optional<Result> refused = clearway(path, holder))
        return *refused;
    auto l = std::make_unique<QLockFile>(path);
    // Only a dead holder makes a lock stale, however old it is: a copy may
    // keep a declaration open for days.
    l->setStaleLockTime(0);
    errno = 0;
    if (l->tryLock(0)) {
        lock = std::move(l);
        return Result::Locked;
    }
    const int error = errno;
    switch (l->error()) {
    case QLockFile::LockFailedError:
        if (holder) {
            *holder = Holder{};
            holder->lockfile = path;
            // A lock file that names no process reads as none (pid 0).
            if (!l->getLockInfo(&holder->pid, &holder->hostname, &holder->appname))
                holder->pid = 0;
        }
        return Result::HeldElsewhere;
    case QLockFile::PermissionError:
        return Result::NoLock;
    default:
        // A folder that is not there holds no declaration to protect; any
        // other failure to make the lock is told.
        if (platform::presence(QFileInfo(path).absolutePath()).absent())
            return Result::NoLock;
        return unusable(path, holder, error ? error : EIO);
    }
}

} // namespace

QString lockPath(const QString &cmpPath) { return lockLookup(cmpPath).path; }

Result lockDeclaration(const QString &cmpPath, Holder *holder)
{
    const platform::Lookup lock = lockLookup(cmpPath);
    const QString &path = lock.path;
    if (holdsAlready(path))
        return Result::Locked;
    unlockDeclaration();
    if (lock.failed())
        return unusable(path, holder, lock.error);
    Held &h = held();
    const Result r = take(path, h.lock, holder);
    if (r == Result::Locked)
        h.cmpPath = canonical(cmpPath).path;
    return r;
}

void unlockDeclaration()
{
    Held &h = held();
    if (h.lock)
        h.lock->unlock();
    h.lock.reset();
    h.cmpPath.clear();
}

QString lockedDeclaration() { return held().cmpPath; }

QString heldText(const Holder &holder)
{
    const QString crlf = QStringLiteral("\r\n");
    if (holder.pid <= 0) {
        // A lock file made a moment ago that names no process yet: another
        // copy opening the declaration right now (or one stopped while it
        // made it, taken over once a few seconds old). No process to name.
        return QStringLiteral("此申報資料的鎖定檔案未記錄任何程式:") + holder.lockfile + crlf
            + QStringLiteral("可能另一個程式正在開啟此申報資料，請稍候數秒再試。") + crlf
            + QStringLiteral("O ficheiro de bloqueio desta declaracao nao indica nenhum programa: ")
            + holder.lockfile + crlf
            + QStringLiteral("outro programa pode estar a abri-la; tente de novo dentro de alguns segundos.");
    }
    QString who = QString::number(holder.pid);
    if (!holder.hostname.isEmpty())
        who += QStringLiteral(" @ ") + holder.hostname;
    return (QStringLiteral("此申報資料已在另一個程式中開啟 (%1)，") + crlf
            + QStringLiteral("請先在該程式中關閉，才可在此開啟。") + crlf
            + QStringLiteral("Esta declaracao ja esta aberta noutro programa (%1);") + crlf
            + QStringLiteral("feche-a nesse programa antes de a abrir aqui."))
        .arg(who);
}

QString unusableText(const Holder &holder)
{
    const QString crlf = QStringLiteral("\r\n");
    QString zh, pt;
    switch (holder.taken) {
    case Holder::Taken::Folder:
        zh = QStringLiteral("此名稱是一個資料夾");
        pt = QStringLiteral("Este nome e uma pasta");
        break;
    case Holder::Taken::Link:
        zh = QStringLiteral("此名稱是一個連結");
        pt = QStringLiteral("Este nome e uma ligacao simbolica");
        break;
    case Holder::Taken::Other:
        zh = QStringLiteral("此名稱不是一般檔案");
        pt = QStringLiteral("Este nome nao e um ficheiro normal");
        break;
    case Holder::Taken::Nothing:
        break;
    }
    QString t = QStringLiteral("未能使用申報資料的鎖定檔案:") + holder.lockfile + crlf;
    if (!zh.isEmpty())
        t += zh + QStringLiteral(",請移除後再試。") + crlf;
    t += QStringLiteral("Nao foi possivel utilizar o ficheiro de bloqueio da declaracao: ")
        + holder.lockfile + crlf;
    if (!pt.isEmpty())
        t += pt + QStringLiteral("; remova-o e tente de novo.") + crlf;
    if (holder.error)
        t += platform::systemerrortext(holder.error);
    if (t.endsWith(crlf))
        t.chop(crlf.size());
    return t;
}

QString refusalText(Result result, const Holder &holder)
{
    switch (result) {
    case Result::HeldElsewhere: return heldText(holder);
    case Result::Unusable: return unusableText(holder);
    default: return {};
    }
}

SaveLock::SaveLock(const QString &cmpPath)
{
    const platform::Lookup lock = lockLookup(cmpPath);
    const QString &path = lock.path;
    // The declaration open here: this copy holds it already and keeps it.
    if (holdsAlready(path)) {
        m_result = Result::Locked;
        return;
    }
    m_result = lock.failed() ? unusable(path, &m_holder, lock.error) : take(path, m_own, &m_holder);
}

SaveLock::~SaveLock() { release(); }

void SaveLock::release()
{
    if (m_own)
        m_own->unlock();
    m_own.reset();
}

bool mayWrite(const SaveLock &lock, const QString &caption)
{
    if (lock.mayWrite())
        return true;
    showmsgw(caption, refusalText(lock.result(), lock.holder()), mkContinue);
    return false;
}

} // namespace r56::declock
