/* A library preloaded into a program under test (LD_PRELOAD) that makes one
 * system call on the files below a folder fail, once.
 *
 *   R56_FAULT_DIR       the folder: calls on a path below it, or on a
 *                       descriptor or directory stream opened below it, are
 *                       counted
 *   R56_FAULT_PLAN      the call that fails, "<call> <n> <file>": the n-th
 *                       (from 1) call of that kind on that file, the file
 *                       named relative to the folder as the log names it;
 *                       it fails with EIO (a write with ENOSPC); unset: count
 *                       only
 *   R56_FAULT_UNLISTED  a folder below R56_FAULT_DIR (relative) that can be
 *                       entered but not listed: every listing of it fails
 *                       with EACCES, in every call, uncounted (as root the
 *                       permission bits would not stop it)
 *   R56_FAULT_LOG       a file that receives a line for each counted call:
 *                       "<sequence> <call> <n> <file>", "!" before the one
 *                       that failed; "x" before a refused listing
 *
 * Calls are counted per kind and per file, not in one sequence: files are
 * written and removed on several threads, so the program's 40th call is not
 * always the same one, while the 2nd fsync of a given file is. A file's name
 * has the random parts of temporaries replaced by "~" (".r56new-~", a copy
 * folder "~", a Qt temporary's ".~", an unnamed one "#~"), so that a plan
 * names the same file in every run.
 *
 * Nothing is counted until the program arms it: r56_faults_arm(1), looked up
 * with dlsym, so that the program's own set-up (its fixture) runs untouched;
 * R56_FAULT_ARMED set arms it from the start (for a look at any program).
 *
 * Kept to the calls Qt and the programs make on their files: the stat family
 * (statx, fstatat, stat, lstat, fstat), access, open/openat, close, read,
 * write, rename/renameat/renameat2, link/linkat, unlink/unlinkat, mkdir,
 * rmdir, fsync, fdatasync, directory listing (opendir, readdir, getdents64),
 * flock. Plain C, no allocation on the way of a call beyond what dlsym does
 * once. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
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
#define MAXKEYS 8192
#define KEYLEN 384

static char g_root[PATH_MAX];
static size_t g_rootlen;
static char g_unlisted[PATH_MAX * 2];
/* The plan: the call's kind and file ("<call> <file>") and its ordinal. */
static char g_plankey[KEYLEN];
static long g_planat;
static int g_log = -1;
static atomic_int g_armed;
static atomic_long g_count;
/* Descriptors opened below the folder (by this process, since armed or not). */
static atomic_char g_fdwatched[MAXFD];
/* Directory streams opened below the folder. */
static DIR *_Atomic g_dirs[MAXDIRS];

/* The calls made so far per kind and file: an open-addressed table. */
struct Counted {
    char key[KEYLEN];
    long n;
};
static struct Counted g_counted[MAXKEYS];
static pthread_mutex_t g_countlock = PTHREAD_MUTEX_INITIALIZER;

static void init(void) __attribute__((constructor));
static void init(void)
{
    const char *root = getenv("R56_FAULT_DIR");
    const char *plan = getenv("R56_FAULT_PLAN");
    const char *unlisted = getenv("R56_FAULT_UNLISTED");
    const char *log = getenv("R56_FAULT_LOG");
    if (root && *root) {
        if (!realpath(root, g_root))
            snprintf(g_root, sizeof g_root, "%s", root);
        g_rootlen = strlen(g_root);
        while (g_rootlen > 1 && g_root[g_rootlen - 1] == '/')
            g_root[--g_rootlen] = 0;
        if (unlisted && *unlisted)
            snprintf(g_unlisted, sizeof g_unlisted, "%s/%s", g_root, unlisted);
    }
    /* "<call> <n> <file>" becomes the key "<call> <file>" and n. */
    if (plan && *plan) {
        const char *sp = strchr(plan, ' ');
        char *end = NULL;
        if (sp) {
            g_planat = strtol(sp + 1, &end, 10);
            if (end && *end == ' ')
                snprintf(g_plankey, sizeof g_plankey, "%.*s %s", (int)(sp - plan), plan, end + 1);
            else
                g_planat = 0;
        }
    }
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

static int israndom(const char *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= '0' && s[i] <= '9')))
            return 0;
    return 1;
}

/* `path` (below the folder) as the log and the plans name it: relative to
 * the folder, the random parts of temporaries as "~". */
static void normalise(const char *path, char *out, size_t size)
{
    const char *p = path + g_rootlen;
    while (*p == '/')
        ++p;
    if (!*p)
        p = ".";
    size_t o = 0;
    const char *segstart = p;
    int afterkeep = 0; /* the segment before was a folder of copies */
    while (*p && o + 1 < size) {
        /* ".r56new-", ".r56old-", ".r56set-" and their kin: six random
         * characters after the mark. */
        if (p[0] == '.' && strncmp(p, ".r56", 4) == 0) {
            const char *dash = p + 4;
            while (*dash >= 'a' && *dash <= 'z')
                ++dash;
            if (*dash == '-' && strlen(dash + 1) >= 6 && israndom(dash + 1, 6)
                && (dash[7] == 0 || dash[7] == '/' || dash[7] == ' ')) {
                const size_t keep = (size_t)(dash + 1 - p);
                if (o + keep + 2 >= size)
                    break;
                memcpy(out + o, p, keep);
                o += keep;
                out[o++] = '~';
                p = dash + 7;
                continue;
            }
        }
        /* A copies folder's own folder, named by the set's mark. */
        if (p == segstart && afterkeep) {
            const char *e = strchr(p, '/');
            const size_t n = e ? (size_t)(e - p) : strlen(p);
            if (n == 6 && israndom(p, 6)) {
                out[o++] = '~';
                p += 6;
                continue;
            }
        }
        /* An unnamed temporary: "#<inode> (deleted)". */
        if (p == segstart && p[0] == '#' && p[1] >= '0' && p[1] <= '9') {
            if (o + 3 >= size)
                break;
            out[o++] = '#';
            out[o++] = '~';
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
            continue;
        }
        /* A temporary of Qt's: the file's name and ".XXXXXX" at the end. */
        if (p[0] == '.' && p != segstart && israndom(p + 1, 6) && strlen(p + 1) >= 6
            && (p[7] == 0 || strcmp(p + 7, " (deleted)") == 0) && memchr(segstart, '.', (size_t)(p - segstart))) {
            if (o + 3 >= size)
                break;
            out[o++] = '.';
            out[o++] = '~';
            p += 7;
            continue;
        }
        /* A file removed while still open keeps its name. */
        if (strcmp(p, " (deleted)") == 0)
            break;
        if (*p == '/') {
            afterkeep = strncmp(segstart, ".r56keep", 8) == 0;
            segstart = p + 1;
        }
        out[o++] = *p++;
    }
    out[o] = 0;
}

/* Counts a call on `path`; true when this one is the planned one. */
static int hit(const char *call, const char *path)
{
    if (!atomic_load(&g_armed))
        return 0;
    char file[KEYLEN - 32];
    normalise(path ? path : g_root, file, sizeof file);
    char key[KEYLEN];
    snprintf(key, sizeof key, "%s %s", call, file);
    /* FNV-1a over the key, then the next free or equal slot. */
    unsigned long h = 1469598103934665603UL;
    for (const char *c = key; *c; ++c)
        h = (h ^ (unsigned char)*c) * 1099511628211UL;
    long n = 0;
    pthread_mutex_lock(&g_countlock);
    for (unsigned long i = 0; i < MAXKEYS; ++i) {
        struct Counted *slot = &g_counted[(h + i) % MAXKEYS];
        if (!slot->key[0])
            snprintf(slot->key, sizeof slot->key, "%s", key);
        if (strcmp(slot->key, key) == 0) {
            n = ++slot->n;
            break;
        }
    }
    pthread_mutex_unlock(&g_countlock);
    const long seq = atomic_fetch_add(&g_count, 1) + 1;
    const int fail = g_planat > 0 && n == g_planat && strcmp(key, g_plankey) == 0;
    if (g_log >= 0) {
        char line[KEYLEN + 64];
        const int len = snprintf(line, sizeof line, "%s%ld %s %ld %s\n", fail ? "!" : "", seq, call, n, file);
        if (len > 0)
            syscall(SYS_write, g_log, line, (size_t)(len < (int)sizeof line ? len : (int)sizeof line - 1));
    }
    return fail;
}

/* Whether `path` is the folder that cannot be listed; a refusal is logged
 * (armed), never counted. */
static int unlisted(const char *call, const char *path)
{
    if (!g_unlisted[0] || !path || strcmp(path, g_unlisted) != 0)
        return 0;
    if (atomic_load(&g_armed) && g_log >= 0) {
        char file[KEYLEN];
        normalise(path, file, sizeof file);
        char line[KEYLEN + 64];
        const int len = snprintf(line, sizeof line, "x0 %s 0 %s\n", call, file);
        if (len > 0)
            syscall(SYS_write, g_log, line, (size_t)(len < (int)sizeof line ? len : (int)sizeof line - 1));
    }
    return 1;
}

static void fdpath(int fd, char *out, size_t size);

static int unlistedfd(const char *call, int fd)
{
    if (!g_unlisted[0])
        return 0;
    char p[PATH_MAX];
    fdpath(fd, p, sizeof p);
    return unlisted(call, p);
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

/* A failed close has still released the descriptor (as the system's does):
 * what it reports is that the file's last writes may not have reached it. */
int close(int fd)
{
    REAL(close);
    const int fail = hitfd("close", fd);
    if (fd >= 0 && fd < MAXFD)
        atomic_store(&g_fdwatched[fd], 0);
    const int r = real_close(fd);
    if (fail && r == 0)
        FAIL(EIO);
    return r;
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

int link(const char *from, const char *to)
{
    REAL(link);
    if (hitrename("link", AT_FDCWD, from, AT_FDCWD, to))
        FAIL(EIO);
    return real_link(from, to);
}

/* linkat also gives an unnamed temporary its name ("" and AT_EMPTY_PATH, or
 * /proc/self/fd/N): the call counts on the name it makes. */
int linkat(int fromfd, const char *from, int tofd, const char *to, int flags)
{
    REAL(linkat);
    if (hitrename("linkat", fromfd, from, tofd, to))
        FAIL(EIO);
    return real_linkat(fromfd, from, tofd, to, flags);
}

WRAP_PATH(int, unlink, "unlink", EIO, (const char *path), (path))
WRAP_PATH(int, rmdir, "rmdir", EIO, (const char *path), (path))
WRAP_PATH(int, mkdir, "mkdir", EIO, (const char *path, mode_t mode), (path, mode))

int mkdirat(int dirfd, const char *path, mode_t mode)
{
    REAL(mkdirat);
    if (hitpath("mkdirat", dirfd, path))
        FAIL(EIO);
    return real_mkdirat(dirfd, path, mode);
}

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
    if (watched && unlisted("opendir", abs)) {
        errno = EACCES;
        return NULL;
    }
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
    if (watched && unlistedfd("fdopendir", fd)) {
        errno = EACCES;
        return NULL;
    }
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

ssize_t getdents64(int fd, void *buf, size_t n)
{
    REAL(getdents64);
    if (fdwatched(fd) && unlistedfd("getdents64", fd))
        FAIL(EACCES);
    if (hitfd("getdents64", fd))
        FAIL(EIO);
    return real_getdents64(fd, buf, n);
}
