/*
 * Looks up names without regard to case. findInDir matches one folder entry, trying the exact name
 * first; resolveCaseBlind walks a path one component at a time through it. A look or listing that
 * failed travels in the Lookup as its error and `where`, not as a missing entry, and
 * Lookup::presence reports it as a failed look.
 */
#include "platform/casefs.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace r56::platform {

QString nativeSeparators(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

Presence Lookup::presence() const
{
    // A failed lookup is told as failed instead of asking about its path, which may be empty and
    // would then read as absent.
    if (error) {
        Presence p;
        p.kind = Presence::Failed;
        p.error = error;
        return p;
    }
    return platform::presence(path);
}

Lookup findInDir(const QString &dir, const QString &name)
{
    if (name.isEmpty())
        return {};
    const QDir d(dir.isEmpty() ? QStringLiteral(".") : dir);
    const Presence exact = presence(d.filePath(name));
    if (exact.taken())
        return {d.filePath(name), 0, {}};
    if (exact.failed())
        return {QString(), exact.error, d.filePath(name)};
    QStringList entries;
    // Only ENOENT means nothing is there; any other listing error leaves the answer unknown.
    if (const int failed = listfolder(d.path(), entries)) {
        // A folder that is not there holds nothing; one that could not be
        // listed may hold the entry.
        if (failed == ENOENT)
            return {};
        return {QString(), failed, d.path()};
    }
    // Among several entries that differ only in case, the first in listing order wins.
    for (const QString &e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return {d.filePath(e), 0, {}};
    }
    return {};
}

Lookup resolveCaseBlind(const QString &path)
{
    const QString p = nativeSeparators(path);
    if (p.isEmpty() || presence(p).taken())
        return {p, 0, {}};
    const bool absolute = p.startsWith(QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString cur = absolute ? QStringLiteral("/") : QString();
    for (const QString &part : parts) {
        QString next;
        // Dot components are kept as written, not looked up.
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            next = cur.isEmpty() ? part : QDir(cur).filePath(part);
        } else {
            const Lookup hit = findInDir(cur.isEmpty() ? QStringLiteral(".") : cur, part);
            // On a miss or failure the whole asked path is returned, not the part resolved so far.
            if (hit.path.isEmpty())
                return {p, hit.error, hit.where};
            next = hit.path;
            // findInDir under "." yields "./r56.txt"; the prefix goes so a relative path stays
            // "r56.txt".
            if (cur.isEmpty() && next.startsWith(QLatin1String("./")))
                next = next.mid(2);
        }
        cur = next;
    }
    return {cur, 0, {}};
}

bool samePathCaseBlind(const QString &a, const QString &b)
{
    // Both paths are made absolute and cleaned, so "a/./B" and "A/b" match; links are not
    // followed.
    const QString ca = QDir::cleanPath(QFileInfo(nativeSeparators(a)).absoluteFilePath());
    const QString cb = QDir::cleanPath(QFileInfo(nativeSeparators(b)).absoluteFilePath());
    return ca.compare(cb, Qt::CaseInsensitive) == 0;
}

} // namespace r56::platform
