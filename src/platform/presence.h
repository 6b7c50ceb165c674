#pragma once
// What is under a name, asked of the system once. "Not there" is only ever
// the system's own answer (ENOENT): a look that fails in any other way (a
// medium that fails once, a folder that may not be searched, a link loop) is
// a failure to tell the user, never taken for a missing file, so that nothing
// is created or written on its strength.
#include <QString>
#include <QStringList>

#include <functional>

namespace r56::platform {

struct Presence
{
    enum Kind {
        Absent,   // nothing of that name (ENOENT)
        File,     // a regular file (also through a link)
        Folder,   // a folder (also through a link)
        Other,    // a pipe, a device, a socket
        Dangling, // a link that leads nowhere
        Failed,   // the look itself failed: `error` says why
    };
    Kind kind = Absent;
    int error = 0;     // the system's error number when Failed
    bool link = false; // the name itself is a symbolic link
    qint64 size = 0;   // a file's size in bytes (what the look saw)
    // Which file the name itself is (a link's own, not what it leads to), so
    // that a caller can tell whether the name still stands for a file it
    // opened before.
    quint64 device = 0;
    quint64 inode = 0;

    bool absent() const { return kind == Absent; }
    bool failed() const { return kind == Failed; }
    // Something is there (whatever it is, a link that leads nowhere too).
    bool taken() const { return kind != Absent && kind != Failed; }
    bool isFile() const { return kind == File; }
};

// Looks at `path`: the name itself (a link is a link), then what a link leads to.
Presence presence(const QString &path);

// Whether `a` and `b` name one file (one node of one device; a link is the
// link itself). A name that is not there (the system's ENOENT) is no file
// of the other's; a look that failed otherwise leaves it not known: `error`
// says why and `failed` names the path looked at. Nothing is removed or kept
// as "another file" on a look that failed.
struct [[nodiscard]] SameFile
{
    bool same = false;
    int error = 0;
    QString failed;

    bool known() const { return error == 0; }
};
SameFile samefile(const QString &a, const QString &b);

// The entries of folder `dir` ("." and ".." left out) into `names`; the
// system's error number when the folder could not be listed whole (0 when
// it was).
int listfolder(const QString &dir, QStringList &names);

// The system's error `error` told to the user: the Chinese line, then the
// Portuguese one, the error's own name after both ("EIO").
QString systemerrortext(int error);
// A file that could not be looked at or read: its name and the system's
// error, bilingual.
QString unreadabletext(const QString &path, int error);
// A file (or a folder) that could not be written: its name and the system's
// error, bilingual; without an error number (a name that is no regular file,
// say) the name alone.
QString unwrittentext(const QString &path, int error);

// A small file opened to look into it (a lock file that may belong to another
// user's copy of the program): read only, never through a link (ELOOP),
// without waiting on a pipe; closed when it goes. Each call gives the
// system's error number of its failure, 0 when it did what it was asked.
class LookedFile
{
public:
    explicit LookedFile(const QString &path);
    ~LookedFile();
    LookedFile(const LookedFile &) = delete;
    LookedFile &operator=(const LookedFile &) = delete;

    // The open's error (ENOENT only when nothing is there); 0 when open.
    int openError() const { return m_openError; }
    int fd() const { return m_fd; }
    // Up to `max` bytes from where the file is read next into `out`.
    int read(qint64 max, QByteArray &out);
    // An exclusive lock (flock) without waiting: EWOULDBLOCK while another
    // open of the file holds one.
    int trylock();

private:
    QString m_path;
    int m_fd = -1;
    int m_openError = 0;
};

// Test hook: asked before every look, every listing, every flush of a
// folder (platform::syncfolder), and the open, read and lock of a
// `LookedFile`, with its path; an error number it gives (not 0) stands for
// the system's answer to that call (a disk that fails once, say).
enum class LookCall { Look, List, Open, Read, Lock, Flush };
using LookHook = std::function<int(LookCall call, const QString &path)>;
void setLookHook(LookHook hook);
// What the hook makes of a call: 0 when the system is to be asked.
int hookederror(LookCall call, const QString &path);

} // namespace r56::platform
