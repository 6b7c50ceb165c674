/*
 * Asks the system about names. `presence` looks at a name with `lstat`, then follows a link with
 * `stat`. `samefile` compares two names by device and inode, `listfolder` reads a folder's
 * entries, and LookedFile opens, reads and locks a small file without following links. The text
 * functions turn error numbers into bilingual messages. Every call first asks the test hook
 * through `madeError`, and a nonzero number from it takes the place of the system's answer. Only
 * ENOENT counts as "not there"; any other failure becomes Failed or a returned error number, and a
 * failing call whose errno reads 0 reports EIO instead.
 */
#include "platform/presence.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace r56::platform {

namespace {

// Made on first call; one hook serves the whole process and every look in this file.
LookHook &hook()
{
    static LookHook h;
    return h;
}

int madeError(LookCall call, const QString &path)
{
    // With no hook set this gives 0, and the caller asks the system.
    return hook() ? hook()(call, path) : 0;
}

Presence::Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return Presence::File;
    if (S_ISDIR(mode))
        return Presence::Folder;
    return Presence::Other;
}

Presence failed(int error)
{
    Presence p;
    p.kind = Presence::Failed;
    // A zero error becomes EIO, so a Failed presence carries a nonzero number.
    p.error = error ? error : EIO;
    return p;
}

} // namespace

void setLookHook(LookHook h) { hook() = std::move(h); }

int hookederror(LookCall call, const QString &path) { return madeError(call, path); }

Presence presence(const QString &path)
{
    if (path.isEmpty())
        return {};
    // ENOENT from the hook reads as absent, like the system's own answer; any other number is a
    // failure.
    if (const int made = madeError(LookCall::Look, path))
        return made == ENOENT ? Presence{} : failed(made);
    const QByteArray local = QFile::encodeName(path);
    struct stat st;
    // `lstat` comes first, so the device and inode recorded are the name's own even when it is a
    // link.
    if (::lstat(local.constData(), &st) != 0)
        return errno == ENOENT ? Presence{} : failed(errno);
    Presence p;
    p.device = quint64(st.st_dev);
    p.inode = quint64(st.st_ino);
    if (!S_ISLNK(st.st_mode)) {
        p.kind = kindOf(st.st_mode);
        // Only a regular file reports a size; folders and other kinds report 0.
        p.size = p.kind == Presence::File ? qint64(st.st_size) : 0;
        return p;
    }
    p.link = true;
    // Following the link: ENOENT makes it Dangling, and any other error makes it Failed. The
    // device and inode stay the link's own.
    if (::stat(local.constData(), &st) != 0) {
        if (errno != ENOENT) {
            p.kind = Presence::Failed;
            p.error = errno;
        } else {
            p.kind = Presence::Dangling;
        }
        return p;
    }
    p.kind = kindOf(st.st_mode);
    p.size = p.kind == Presence::File ? qint64(st.st_size) : 0;
    return p;
}

SameFile samefile(const QString &a, const QString &b)
{
    struct stat st[2];
    const QString *paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        // The hook is asked for each name in turn; an `lstat` that fails with errno 0 counts as
        // EIO.
        int error = madeError(LookCall::Look, *paths[i]);
        if (!error && ::lstat(QFile::encodeName(*paths[i]).constData(), &st[i]) != 0)
            error = errno ? errno : EIO;
        // A missing name gives a known "not the same" (error 0) at once; if `a` is missing, `b` is
        // never looked at.
        if (error == ENOENT)
            return {};
        // The first name whose look failed, in the order `a` then `b`, is the one reported.
        if (error)
            return {false, error, *paths[i]};
    }
    return {st[0].st_dev == st[1].st_dev && st[0].st_ino == st[1].st_ino, 0, {}};
}

int listfolder(const QString &dir, QStringList &names)
{
    names.clear();
    // An empty folder name means the current folder.
    const QString folder = dir.isEmpty() ? QStringLiteral(".") : dir;
    if (const int made = madeError(LookCall::List, folder))
        return made;
    DIR *d = ::opendir(QFile::encodeName(folder).constData());
    if (!d)
        return errno ? errno : EIO;
    int error = 0;
    for (;;) {
        // `readdir` returns null both at the end and on an error, so errno is cleared before each
        // call; only a nonzero value afterwards marks a failure.
        errno = 0;
        const dirent *e = ::readdir(d);
        if (!e) {
            error = errno;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        names << QFile::decodeName(e->d_name);
    }
    ::closedir(d);
    // On an error the partial list is thrown away, so a caller never works from part of a folder.
    if (error)
        names.clear();
    return error;
}

LookedFile::LookedFile(const QString &path) : m_path(path)
{
    // An error from the hook stands as the open's error, and the descriptor stays -1.
    if ((m_openError = madeError(LookCall::Open, path)))
        return;
    // O_NONBLOCK keeps a pipe from holding up the open; O_NOFOLLOW makes a link fail (ELOOP).
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
        m_openError = errno ? errno : EIO;
}

LookedFile::~LookedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int LookedFile::read(qint64 max, QByteArray &out)
{
    out.clear();
    if (m_fd < 0)
        return m_openError ? m_openError : EBADF;
    if (const int made = madeError(LookCall::Read, m_path))
        return made;
    // The buffer is sized to `max` first, then cut to what was read. Reads go on until `max` bytes
    // or end of file: with `max` 4096 and a 100-byte file, one read gives 100 and the next 0, so
    // `out` holds 100 bytes.
    out.resize(max);
    qint64 got = 0;
    while (got < max) {
        const ssize_t n = ::read(m_fd, out.data() + got, size_t(max - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno ? errno : EIO;
            // A read error discards the bytes already read.
            out.clear();
            return error;
        }
        if (n == 0)
            break;
        got += n;
    }
    out.truncate(got);
    return 0;
}

int LookedFile::trylock()
{
    if (m_fd < 0)
        return m_openError ? m_openError : EBADF;
    if (const int made = madeError(LookCall::Lock, m_path))
        return made;
    // The lock is retried after EINTR; EWOULDBLOCK is returned while another open holds it.
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno ? errno : EIO;
    }
    return 0;
}

QString systemerrortext(int error)
{
    struct Text
    {
        int error;
        const char16_t *zh;
        const char *pt;
    };
    // Errors in this table get fixed texts in both languages; ENXIO and ENODEV share one text.
    static const Text texts[] = {
        {EIO, u"磁碟讀寫錯誤", "Erro de leitura ou escrita no disco"},
        {EACCES, u"沒有存取權限", "Sem permissao de acesso"},
        {EPERM, u"不允許此操作", "Operacao nao permitida"},
        {ELOOP, u"連結形成迴圈", "As ligacoes simbolicas formam um ciclo"},
        {ENOTDIR, u"路徑中有一部份不是資料夾", "Uma parte do caminho nao e uma pasta"},
        {ENAMETOOLONG, u"檔案名稱太長", "O nome do ficheiro e demasiado longo"},
        {ENOSPC, u"磁碟已滿", "O disco esta cheio"},
        {EROFS, u"磁碟有防寫保護", "O disco esta protegido contra escrita"},
        {ENXIO, u"裝置尚未準備妥", "O dispositivo nao esta preparado"},
        {ENODEV, u"裝置尚未準備妥", "O dispositivo nao esta preparado"},
        {ETIMEDOUT, u"連線逾時", "A ligacao excedeu o tempo limite"},
        {ESTALE, u"網絡檔案已失效", "O ficheiro da rede ja nao e valido"},
        {EMFILE, u"開啟的檔案太多", "Ha ficheiros abertos demais"},
        {ENOMEM, u"記憶體不足", "Memoria insuficiente"},
    };
    // The C library's symbolic name for the error where it has one, otherwise the number itself.
    const char *name = ::strerrorname_np(error);
    const QString code = name ? QString::fromLatin1(name) : QString::number(error);
    for (const Text &t : texts) {
        if (t.error == error)
            return QStringLiteral("系統錯誤:%1 (%3)\r\nErro do sistema: %2 (%3)")
                .arg(QString::fromUtf16(t.zh), QString::fromLatin1(t.pt), code);
    }
    // Errors not in the table show the C library's own text, decoded from the local 8-bit
    // encoding, on both lines.
    const QString what = QString::fromLocal8Bit(std::strerror(error));
    return QStringLiteral("系統錯誤:%1 (%2)\r\nErro do sistema: %1 (%2)").arg(what, code);
}

QString unreadabletext(const QString &path, int error)
{
    // The system's text is always added here, even for error 0; `unwrittentext` leaves it out at
    // 0.
    return QStringLiteral("未能讀取檔案:%1\r\nNao foi possivel ler o ficheiro: %1\r\n").arg(path)
        + systemerrortext(error);
}

QString unwrittentext(const QString &path, int error)
{
    const QString head = QStringLiteral("未能寫入:%1\r\nNao foi possivel gravar: %1").arg(path);
    return error ? head + QStringLiteral("\r\n") + systemerrortext(error) : head;
}

} // namespace r56::platform
