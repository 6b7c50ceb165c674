#pragma once
// A file that every copy of the programs on this machine writes under the
// one name, for a reader of its own to take up afterwards: the print job
// beside the programs, read by the print program the copy starts; the
// export files in the start folder, copied by the copy's export window.
// Two copies handing over at once would each give its reader the other's
// file. The hand-over is made exclusive by a lock file beside the shared
// file, locked (`flock`) by the copy from before it writes until its reader
// has what it needs; another copy finds it busy and waits or gives up.
//
// The lock file is made empty where there is none and never removed (a copy
// that removed it could leave two copies each holding a lock on a file of the
// name). `flock` dies with the process that holds it: a copy killed mid-way
// blocks no one. Only a regular file is opened as the lock: a pipe under the
// name would make the open wait, a link could lead anywhere.
//
// A reader in another process holds the lock on by inheriting the
// descriptor: the copy hands it to the child it starts (`kInheritedVariable`
// names it there) and closes its own; the child closes it once it has read
// its file (`releaseinherited`), or dies, and the lock is free. A reader
// started by hand inherits nothing and works as before.
#include <QString>

namespace r56::platform {

class Handover
{
public:
    enum class State {
        Free,   // holds nothing (never taken, or released)
        Held,   // this copy holds the lock
        Busy,   // another copy (or its reader) holds it
        Failed, // the lock could not be opened or locked: `error`
    };

    Handover() = default;
    ~Handover();
    Handover(Handover &&other) noexcept;
    Handover &operator=(Handover &&other) noexcept;
    Handover(const Handover &) = delete;
    Handover &operator=(const Handover &) = delete;

    // One try at the lock at `lockpath`; never waits.
    static Handover trytake(const QString &lockpath);

    State state() const { return m_state; }
    bool held() const { return m_state == State::Held; }
    // Failed: the system's error of the call that failed; 0 when something
    // other than a regular file stands under the name.
    int error() const { return m_error; }
    const QString &path() const { return m_path; }
    // The open lock, for a child to inherit; -1 unless held.
    int descriptor() const { return m_fd; }

    // Closes this copy's descriptor. The lock itself is given up only once
    // no process holds it open: never unlocked here, which would free it
    // under a child that inherited it.
    void release();

private:
    QString m_path;
    State m_state = State::Free;
    int m_error = 0;
    int m_fd = -1;
};

// The environment variable that tells a child the number of the lock
// descriptor it inherited.
inline constexpr char kInheritedVariable[] = "R56_HANDOVER_FD";

// The reader's side: closes the descriptor the environment names when it is
// the lock at `lockpath` (the same file), and takes the variable away. A
// descriptor that is anything else is left alone.
void releaseinherited(const QString &lockpath);

} // namespace r56::platform
