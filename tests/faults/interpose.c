/* A library preloaded into a program under test (LD_PRELOAD) that makes one
 * system call on the files below a folder fail, once.
 *
 *   R56_FAULT_DIR  the folder: calls on a path below it, or on a descriptor
 *                  or directory stream opened below it, are counted
 *   R56_FAULT_AT   the number (from 1) of the counted call that fails with
 *                  EIO (a write with ENOSPC); 0 or unset: count only
 *   R56_FAULT_LOG  a file that receives a line for each counted call:
 *                  "<number> <call> <path>", "!" before the one that failed
 *
 * Nothing is counted until the program arms it: r56_faults_arm(1), looked up
 * with dlsym, so that the program's own set-up (its fixture) runs untouched;
 * R56_FAULT_ARMED set arms it from the start (for a look at any program).
 *
 * Kept to the calls Qt and the programs make on their files: the stat family
 * (statx, fstatat, stat, lstat, fstat), access, open/openat, read, write,
 * rename/renameat/renameat2, fsync, fdatasync, directory listing (opendir,
 * readdir, getdents64), flock, unlink. Plain C, no allocation on the way of
 * a call beyond what dlsym does once. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define MAXFD 4096
#define MAXDIRS 256

static char g_root[PATH_MAX];
static size_t g_rootlen;
static long g_failat;
static int g_log = -1;
static atomic_int g_armed;
static atomic_long g_count;
/* Descriptors opened below the folder (by this process, since armed or not). */
static atomic_char g_fdwatched[MAXFD];
/* Directory streams opened below the folder. */
static DIR *_Atomic g_dirs[MAXDIRS];

static void init(void) __attribute__((constructor));
static void init(void)
{
    const char *root = getenv("R56_FAULT_DIR");
    const char *at = getenv("R56_FAULT_AT");
    const char *log = getenv("R56_FAULT_LOG");
    if (root && *root) {
        if (!realpath(root, g_root))
            snprintf(g_root, sizeof g_root, "%s", root);
        g_rootlen = strlen(g_root);
        while (g_rootlen > 1 && g_root[g_rootlen - 1] == '/')
            g_root[--g_rootlen] = 0;
    }
    g_failat = at ? atol(at) : 0;
    atomic_store(&g_armed, getenv("R56_FAULT_ARMED") != NULL);
    if (log && *log)
        g_log = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void r56_faults_arm(int on) { atomic_store(&g_armed, on); }

static int below(const char *path)
{
    if (!g_rootlen || !path)
        return 0;
    return strncmp(path, g_root, g_rootlen) == 0 && (path[g_rootlen] == '/' || path[g_rootlen] == 0);
}

/* The absolute path `path` names relative to `dirfd`, into `out`. */
static const char *absolute(int dirfd, const char *path, char *out, size_t size)
{
    if (!path)
        return NULL;
    if (path[0] == '/')
        return path;
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return path;
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t n = readlink(link, base, sizeof base - 1);
        if (n <= 0)
            return path;
        base[n] = 0;
    }
    snprintf(out, size, "%s/%s", base, path);
    return out;
}

static int fdwatched(int fd) { return fd >= 0 && fd < MAXFD && atomic_load(&g_fdwatched[fd]); }

static void fdpath(int fd, char *out, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, size - 1);
    out[n > 0 ? n : 0] = 0;
}

/* Counts a call on `path`; true when this one is to fail. */
static int hit(const char *call, const char *path)
{
    if (!atomic_load(&g_armed))
        return 0;
    const long n = atomic_fetch_add(&g_count, 1) + 1;
    const int fail = g_failat > 0 && n == g_failat;
    if (g_log >= 0) {
        char line[PATH_MAX + 64];
        const int len = snprintf(line, sizeof line, "%s%ld %s %s\n", fail ? "!" : "", n, call, path ? path : "");
        if (len > 0)
            syscall(SYS_write, g_log, line, (size_t)(len < (int)sizeof line ? len : (int)sizeof line - 1));
    }
    return fail;
}

static int hitpath(const char *call, int dirfd, const char *path)
{
    char buf[PATH_MAX * 2];
    const char *abs = absolute(dirfd, path, buf, sizeof buf);
    return below(abs) && hit(call, abs);
}

static int hitfd(const char *call, int fd)
{
    if (!fdwatched(fd))
        return 0;
    char p[PATH_MAX];
    fdpath(fd, p, sizeof p);
    return hit(call, p);
}

static void track(int fd, int dirfd, const char *path)
{
    if (fd < 0 || fd >= MAXFD)
        return;
    char buf[PATH_MAX * 2];
    atomic_store(&g_fdwatched[fd], (char)below(absolute(dirfd, path, buf, sizeof buf)));
}

#define REAL(name) \
    static __typeof__(name) *real_##name; \
    if (!real_##name) \
        real_##name = (__typeof__(name) *)dlsym(RTLD_NEXT, #name)

#define FAIL(err) \
    do { \
        errno = (err); \
        return -1; \
    } while (0)

/* ------------------------------------------------------------ open, close */

static int openflags_mode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

/* A call on a path (relative to the current folder) or on a descriptor that
 * is counted and may fail with `err`. */
#define WRAP_PATH(ret, name, label, err, params, args) \
    ret name params \
    { \
        REAL(name); \
        if (hitpath(label, AT_FDCWD, path)) \
            FAIL(err); \
        return real_##name args; \
    }
#define WRAP_FD(ret, name, label, err, params, args) \
    ret name params \
    { \
        REAL(name); \
        if (hitfd(label, fd)) \
            FAIL(err); \
        return real_##name args; \
    }

#define COMMA ,

/* open, open64, openat, openat64: the same but for the folder they start
 * from (`dirparam` names it, `dirfd` is it). */
#define WRAP_OPEN(name, label, dirparam, dirfd, ...) \
    int name(dirparam const char *path, int flags, ...) \
    { \
        REAL(name); \
        mode_t mode = 0; \
        if (openflags_mode(flags)) { \
            va_list ap; \
            va_start(ap, flags); \
            mode = va_arg(ap, mode_t); \
            va_end(ap); \
        } \
        if (hitpath(label, dirfd, path)) \
            FAIL(EIO); \
        const int fd = real_##name(__VA_ARGS__ path, flags, mode); \
        track(fd, dirfd, path); \
        return fd; \
    }

WRAP_OPEN(open, "open", , AT_FDCWD, )
WRAP_OPEN(open64, "open", , AT_FDCWD, )
WRAP_OPEN(openat, "openat", int at COMMA, at, at COMMA)
WRAP_OPEN(openat64, "openat", int at COMMA, at, at COMMA)

/* The fortified forms a program built with _FORTIFY_SOURCE calls. */
int __open_2(const char *path, int flags) { return open(path, flags); }
int __open64_2(const char *path, int flags) { return open64(path, flags); }
int __openat_2(int dirfd, const char *path, int flags) { return openat(dirfd, path, flags); }
int __openat64_2(int dirfd, const char *path, int flags) { return openat64(dirfd, path, flags); }

int close(int fd)
{
    REAL(close);
    if (fd >= 0 && fd < MAXFD)
        atomic_store(&g_fdwatched[fd], 0);
    return real_close(fd);
}

/* ------------------------------------------------------------ stat family */

int statx(int dirfd, const char *path, int flags, unsigned int mask, struct statx *buf)
{
    REAL(statx);
    const int byfd = (flags & AT_EMPTY_PATH) && !*path;
    if (byfd ? hitfd("statx", dirfd) : hitpath("statx", dirfd, path))
        FAIL(EIO);
    return real_statx(dirfd, path, flags, mask, buf);
}

WRAP_PATH(int, stat, "stat", EIO, (const char *path, struct stat *buf), (path, buf))
WRAP_PATH(int, stat64, "stat", EIO, (const char *path, struct stat64 *buf), (path, buf))
WRAP_PATH(int, lstat, "lstat", EIO, (const char *path, struct stat *buf), (path, buf))
WRAP_PATH(int, lstat64, "lstat", EIO, (const char *path, struct stat64 *buf), (path, buf))
WRAP_FD(int, fstat, "fstat", EIO, (int fd, struct stat *buf), (fd, buf))
WRAP_FD(int, fstat64, "fstat", EIO, (int fd, struct stat64 *buf), (fd, buf))

int fstatat(int dirfd, const char *path, struct stat *buf, int flags)
{
    REAL(fstatat);
    const int byfd = (flags & AT_EMPTY_PATH) && !*path;
    if (byfd ? hitfd("fstatat", dirfd) : hitpath("fstatat", dirfd, path))
        FAIL(EIO);
    return real_fstatat(dirfd, path, buf, flags);
}

int fstatat64(int dirfd, const char *path, struct stat64 *buf, int flags)
{
    REAL(fstatat64);
    const int byfd = (flags & AT_EMPTY_PATH) && !*path;
    if (byfd ? hitfd("fstatat", dirfd) : hitpath("fstatat", dirfd, path))
        FAIL(EIO);
    return real_fstatat64(dirfd, path, buf, flags);
}

WRAP_PATH(int, access, "access", EIO, (const char *path, int mode), (path, mode))

int faccessat(int dirfd, const char *path, int mode, int flags)
{
    REAL(faccessat);
    if (hitpath("faccessat", dirfd, path))
        FAIL(EIO);
    return real_faccessat(dirfd, path, mode, flags);
}

/* ------------------------------------------------------------ read, write */

WRAP_FD(ssize_t, read, "read", EIO, (int fd, void *buf, size_t n), (fd, buf, n))
WRAP_FD(ssize_t, pread, "pread", EIO, (int fd, void *buf, size_t n, off_t off), (fd, buf, n, off))
WRAP_FD(ssize_t, pread64, "pread", EIO, (int fd, void *buf, size_t n, off64_t off), (fd, buf, n, off))
WRAP_FD(ssize_t, readv, "readv", EIO, (int fd, const struct iovec *iov, int cnt), (fd, iov, cnt))
WRAP_FD(ssize_t, write, "write", ENOSPC, (int fd, const void *buf, size_t n), (fd, buf, n))
WRAP_FD(ssize_t, pwrite, "pwrite", ENOSPC, (int fd, const void *buf, size_t n, off_t off), (fd, buf, n, off))
WRAP_FD(ssize_t, pwrite64, "pwrite", ENOSPC, (int fd, const void *buf, size_t n, off64_t off), (fd, buf, n, off))
WRAP_FD(ssize_t, writev, "writev", ENOSPC, (int fd, const struct iovec *iov, int cnt), (fd, iov, cnt))
WRAP_FD(int, fsync, "fsync", EIO, (int fd), (fd))
WRAP_FD(int, fdatasync, "fdatasync", EIO, (int fd), (fd))
WRAP_FD(int, flock, "flock", EIO, (int fd, int op), (fd, op))

/* ------------------------------------------------------------ names */

/* A rename counts once, when either name lies below the folder. */
static int hitrename(const char *call, int fromfd, const char *from, int tofd, const char *to)
{
    char b1[PATH_MAX * 2], b2[PATH_MAX * 2];
    const char *a = absolute(fromfd, from, b1, sizeof b1);
    const char *b = absolute(tofd, to, b2, sizeof b2);
    return (below(a) || below(b)) && hit(call, below(b) ? b : a);
}

int rename(const char *from, const char *to)
{
    REAL(rename);
    if (hitrename("rename", AT_FDCWD, from, AT_FDCWD, to))
        FAIL(EIO);
    return real_rename(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    REAL(renameat);
    if (hitrename("renameat", fromfd, from, tofd, to))
        FAIL(EIO);
    return real_renameat(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags)
{
    REAL(renameat2);
    if (hitrename("renameat2", fromfd, from, tofd, to))
        FAIL(EIO);
    return real_renameat2(fromfd, from, tofd, to, flags);
}

WRAP_PATH(int, unlink, "unlink", EIO, (const char *path), (path))

int unlinkat(int dirfd, const char *path, int flags)
{
    REAL(unlinkat);
    if (hitpath("unlinkat", dirfd, path))
        FAIL(EIO);
    return real_unlinkat(dirfd, path, flags);
}

/* ------------------------------------------------------------ listing */

static void trackdir(DIR *d, int watched)
{
    for (int i = 0; i < MAXDIRS; ++i) {
        DIR *expected = watched ? NULL : d;
        if (atomic_compare_exchange_strong(&g_dirs[i], &expected, watched ? d : NULL))
            return;
    }
}

static int dirwatched(DIR *d)
{
    if (!d)
        return 0;
    for (int i = 0; i < MAXDIRS; ++i)
        if (atomic_load(&g_dirs[i]) == d)
            return 1;
    return 0;
}

DIR *opendir(const char *path)
{
    REAL(opendir);
    char buf[PATH_MAX * 2];
    const char *abs = absolute(AT_FDCWD, path, buf, sizeof buf);
    const int watched = below(abs);
    if (watched && hit("opendir", abs)) {
        errno = EIO;
        return NULL;
    }
    DIR *d = real_opendir(path);
    if (d && watched)
        trackdir(d, 1);
    return d;
}

DIR *fdopendir(int fd)
{
    REAL(fdopendir);
    const int watched = fdwatched(fd);
    if (watched && hitfd("fdopendir", fd)) {
        errno = EIO;
        return NULL;
    }
    DIR *d = real_fdopendir(fd);
    if (d && watched)
        trackdir(d, 1);
    return d;
}

int closedir(DIR *d)
{
    REAL(closedir);
    if (dirwatched(d))
        trackdir(d, 0);
    const int fd = dirfd(d);
    if (fd >= 0 && fd < MAXFD)
        atomic_store(&g_fdwatched[fd], 0);
    return real_closedir(d);
}

static int hitdir(const char *call, DIR *d)
{
    if (!dirwatched(d))
        return 0;
    char p[PATH_MAX];
    fdpath(dirfd(d), p, sizeof p);
    return hit(call, p);
}

struct dirent *readdir(DIR *d)
{
    REAL(readdir);
    if (hitdir("readdir", d)) {
        errno = EIO;
        return NULL;
    }
    return real_readdir(d);
}

struct dirent64 *readdir64(DIR *d)
{
    REAL(readdir64);
    if (hitdir("readdir", d)) {
        errno = EIO;
        return NULL;
    }
    return real_readdir64(d);
}

WRAP_FD(ssize_t, getdents64, "getdents64", EIO, (int fd, void *buf, size_t n), (fd, buf, n))
