/*
 * Takes an exclusive `flock` on a lock file and lets a child that inherited the locked descriptor
 * give it up. `trytake` opens the file read-only, making it if it is not there, and checks that it
 * is a regular file. It then makes one non-blocking lock attempt and returns a Handover whose
 * state says Held, Busy or Failed. Moves hand the descriptor on so that only one object closes it.
 * `release` and the destructor only close it, so the lock lasts while any process keeps a copy.
 * `releaseinherited` closes the number named in the environment only when it is that same file.
 */
#include "platform/handover.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace r56::platform {

Handover::~Handover()
{
    release();
}

// The moved-from object is left Free with no descriptor, so its destructor closes nothing the new
// owner holds.
Handover::Handover(Handover &&other) noexcept
    : m_path(std::move(other.m_path)), m_state(other.m_state), m_error(other.m_error), m_fd(other.m_fd)
{
    other.m_state = State::Free;
    other.m_fd = -1;
}

Handover &Handover::operator=(Handover &&other) noexcept
{
    if (this != &other) {
        // The descriptor held before is closed first; otherwise it would stay open, and with it
        // the lock, for the life of the process.
        release();
        m_path = std::move(other.m_path);
        m_state = other.m_state;
        m_error = other.m_error;
        m_fd = other.m_fd;
        other.m_state = State::Free;
        other.m_fd = -1;
    }
    return *this;
}

Handover Handover::trytake(const QString &lockpath)
{
    Handover h;
    h.m_path = lockpath;
    // Failed is the default outcome: each early return below keeps it, and only a lock taken or
    // found busy changes it.
    h.m_state = State::Failed;
    // Read-only is enough for flock: a lock file another user made (and
    // may write alone) serves this copy too. Not followed through a link,
    // and not waited on should a pipe stand there.
    const QByteArray name = QFile::encodeName(lockpath);
    // A signal that interrupts `open` or `flock` is retried, not taken for a failure.
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        h.m_error = errno;
        return h;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        h.m_error = errno;
        ::close(fd);
        return h;
    }
    // Anything but a regular file gives Failed with `m_error` still 0, which is how `error()`
    // tells this case apart.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return h;
    }
    int r;
    do
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int error = errno;
        ::close(fd);
        // EWOULDBLOCK means another open of the file holds the lock: Busy, with no error number.
        if (error == EWOULDBLOCK) {
            h.m_state = State::Busy;
        } else {
            h.m_error = error;
        }
        return h;
    }
    h.m_fd = fd;
    h.m_state = State::Held;
    return h;
}

void Handover::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Busy and Failed are kept after a release, so a caller can still read why the lock was not
    // taken.
    if (m_state == State::Held)
        m_state = State::Free;
}

void releaseinherited(const QString &lockpath)
{
    const QByteArray value = qgetenv(kInheritedVariable);
    if (value.isNull())
        return;
    // The variable is removed before any check, so a process started from here later does not find
    // it.
    qunsetenv(kInheritedVariable);
    bool ok = false;
    const int fd = value.toInt(&ok);
    // A value that is not a number is ignored, and 0 to 2 (the standard streams) are never closed:
    // "2" closes nothing, while "7" goes on to the check below.
    if (!ok || fd <= STDERR_FILENO)
        return;
    struct stat held, there;
    if (::fstat(fd, &held) != 0 || ::stat(QFile::encodeName(lockpath).constData(), &there) != 0)
        return;
    // Equal device and inode mean the descriptor is the lock file itself; any other file under
    // that number stays open.
    if (S_ISREG(held.st_mode) && held.st_dev == there.st_dev && held.st_ino == there.st_ino)
        ::close(fd);
}

} // namespace r56::platform
