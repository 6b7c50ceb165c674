#pragma once
// File names on the authority's media and in the system's own relative paths
// are compared without regard to case (they come from a case-blind file
// system). On Linux we look such names up case-blind, one path component at a
// time, so "R56_0112.TXT" finds "r56_0112.txt".
#include "platform/presence.h"

#include <QString>

namespace r56::platform {

// "DOC\select.htm" -> "DOC/select.htm": a backslash in the system's relative
// paths is a path separator.
QString nativeSeparators(const QString &path);

// What a case-blind lookup found. The error comes with the answer, so that
// no caller can take a lookup that could not list a folder for a name that
// is not there: a set whose names differ in case from the ones asked for
// would otherwise be read as missing and written anew beside the real files.
struct [[nodiscard]] Lookup
{
    // The entry found; where there is none, what the function says.
    QString path;
    // The system's error number of the first look or listing on the way that
    // failed: `path` then says nothing about whether the entry is there. 0
    // when every look answered (the entry was found or is truly not there).
    int error = 0;
    // The path whose look or listing failed (a folder on the way, or the
    // entry itself): what a message names beside the system's reason.
    QString where;

    bool failed() const { return error != 0; }
    // The path a failure told by presence() is named under: `where` when the
    // lookup failed, else `asked` (the name as the caller gave it).
    QString failedAt(const QString &asked) const { return error ? where : asked; }
    // What is under `path` now (platform::presence), a lookup that failed
    // told as a look that failed: the one question to ask before a file is
    // called missing, created or written.
    Presence presence() const;
};

// The entry of `dir` whose name equals `name` without regard to case; an exact
// match wins over a case-blind one. The path is empty when there is none (or
// the lookup failed).
[[nodiscard]] Lookup findInDir(const QString &dir, const QString &name);

// Resolves every component of `path` case-blind. The path is the existing one
// when every component was found, otherwise `path` with native separators (so
// that a caller creating a file gets the name it asked for).
[[nodiscard]] Lookup resolveCaseBlind(const QString &path);

// Both paths name the same file when compared without regard to case.
bool samePathCaseBlind(const QString &a, const QString &b);

} // namespace r56::platform
