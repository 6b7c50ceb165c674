/*
 * Builds LocalPath values. The constructor resolves a name as the user gave it, once: through the
 * drive's disk for a drive path, otherwise case-blind on this machine. It keeps the path found,
 * the lookup error and the place where the look failed. `presence` and the answers built on it ask
 * the disk again from the stored path and never resolve the name a second time. `folder`, `child`
 * and `sibling` derive new values from the stored path, looking up at most one entry in one
 * folder. They build the given name from the user's text, so messages keep the user's spelling and
 * separator. Two atomic counters count resolutions and folder lookups for tests.
 */
#include "platform/localpath.h"

#include "platform/casefs.h"
#include "platform/drives.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace r56::platform {

namespace {

// Atomic so that values made at the same time on several threads do not race on the counts;
// relaxed order is enough because nothing else is read together with them.
std::atomic<int> resolved{0};
std::atomic<int> lookedup{0};

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

} // namespace

LocalPath::LocalPath(const QString &given) : m_given(given)
{
    // The count comes before the empty check, so a blank name also counts as a resolution.
    resolved.fetch_add(1, std::memory_order_relaxed);
    // A name of only whitespace leaves the path empty, the drive null and the error 0.
    if (given.trimmed().isEmpty())
        return;
    m_drive = driveLetter(given);
    // A drive path is found on the disk its letter stands for (case-blind
    // there, empty while the drive is not ready); any other name is a path
    // of this machine.
    const Lookup found = m_drive.isNull() ? resolveCaseBlind(given) : resolveDrivePath(given);
    m_path = found.path;
    m_error = found.error;
    m_where = found.where;
}

LocalPath LocalPath::found(const QString &path)
{
    LocalPath p;
    p.m_given = path;
    // Nothing is looked up: the drive stays null and the error 0, and only the separators are made
    // native.
    p.m_path = nativeSeparators(path);
    return p;
}

Presence LocalPath::presence() const
{
    return Lookup{m_path, m_error, m_where}.presence();
}

bool LocalPath::exists() const
{
    const Presence p = presence();
    // A dangling link is taken but does not exist here; Absent and Failed also give false.
    return p.taken() && p.kind != Presence::Dangling;
}

bool LocalPath::isFile() const { return presence().isFile(); }

bool LocalPath::isDir() const { return presence().kind == Presence::Folder; }

QString LocalPath::fileName() const
{
    return m_path.isEmpty() ? QString() : QFileInfo(m_path).fileName();
}

QString LocalPath::folderPath() const
{
    return m_path.isEmpty() ? QString() : QFileInfo(m_path).path();
}

QString LocalPath::givenFolder() const
{
    // Scans from the end for either separator: "A:\DATA/R56.TXT" gives "A:\DATA/".
    for (qsizetype i = m_given.size() - 1; i >= 0; --i) {
        if (isSeparator(m_given[i]))
            return m_given.left(i + 1);
    }
    return {};
}

LocalPath LocalPath::folder() const
{
    LocalPath f;
    f.m_path = folderPath();
    const QString given = givenFolder();
    // A given name with no separator ("R56.TXT") takes the found folder path as its given name
    // instead.
    f.m_given = given.isEmpty() ? f.m_path : given;
    f.m_drive = m_drive;
    return f;
}

LocalPath LocalPath::child(const QString &name) const
{
    LocalPath c;
    c.m_drive = m_drive;
    // With no path or no name, an empty path is returned that still carries the drive; nothing is
    // counted.
    if (m_path.isEmpty() || name.isEmpty())
        return c;
    lookedup.fetch_add(1, std::memory_order_relaxed);
    const Lookup hit = findInDir(m_path, name);
    c.m_error = hit.error;
    c.m_where = hit.where;
    // Where no entry was found, the name is joined in the caller's spelling, so a new file is made
    // under it: folder "/mnt/a" with "r56.txt" gives "/mnt/a/r56.txt".
    c.m_path = hit.path.isEmpty() ? QDir(m_path).filePath(name) : hit.path;
    // The separator follows the given name: a backslash where the name has any, otherwise a slash.
    // "A:\DATA" with the entry "X.TXT" gives "A:\DATA\X.TXT".
    const QChar sep = m_given.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    c.m_given = m_given;
    if (!c.m_given.isEmpty() && !isSeparator(c.m_given.back()))
        c.m_given += sep;
    // The entry's name is taken from the found path, so its case is the disk's and not the
    // caller's.
    c.m_given += QFileInfo(c.m_path).fileName();
    return c;
}

LocalPath LocalPath::sibling(const QString &name) const
{
    LocalPath s = folder().child(name);
    if (!s.isEmpty())
        s.m_given = givenFolder() + QFileInfo(s.m_path).fileName();
    return s;
}

bool LocalPath::removable() const
{
    return !m_drive.isNull() && isRemovableDrive(m_drive);
}

qint64 LocalPath::freeBytes() const
{
    if (m_path.isEmpty())
        return m_drive.isNull() ? freespace(QDir::currentPath()) : -1;
    return freespace(m_path);
}

bool LocalPath::samename(const QString &a, const QString &b)
{
    return samePathCaseBlind(a, b);
}

int LocalPath::resolutions()
{
    return resolved.load(std::memory_order_relaxed);
}

int LocalPath::lookups()
{
    return lookedup.load(std::memory_order_relaxed);
}

QString withDefaultExtension(const QString &path, const QString &extension)
{
    const QString name = QFileInfo(path).fileName();
    // Any dot in the last part keeps the name as it is: "out" with "txt" gives "out.txt", "out.v2"
    // stays. A path ending in a separator has an empty name and is also returned unchanged.
    if (path.isEmpty() || extension.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('.')))
        return path;
    return path + QLatin1Char('.') + extension;
}

} // namespace r56::platform
