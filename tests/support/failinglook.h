#pragma once
// A look at a name, or the listing of a folder, that the system answers with
// an error (a medium that fails once, a network share that times out): the
// platform's look hook armed for one path while the object lives.
#include "platform/presence.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace r56::test {

class FailingLook
{
public:
    // Every such call on `path` fails; with `nth` (from 1) only the nth one.
    FailingLook(platform::LookCall call, const QString &path, int error, int nth = 0)
        : m_call(call), m_path(clean(path)), m_error(error), m_nth(nth)
    {
        platform::setLookHook([this](platform::LookCall c, const QString &p) {
            if (c != m_call || clean(p) != m_path)
                return 0;
            if (m_nth && ++m_seen != m_nth)
                return 0;
            ++m_hits;
            return m_error;
        });
    }
    ~FailingLook() { platform::setLookHook({}); }
    FailingLook(const FailingLook &) = delete;
    FailingLook &operator=(const FailingLook &) = delete;

    // How many calls it failed.
    int hits() const { return m_hits; }

private:
    static QString clean(const QString &p) { return QDir::cleanPath(QFileInfo(p).absoluteFilePath()); }

    platform::LookCall m_call;
    QString m_path;
    int m_error;
    int m_nth;
    int m_seen = 0;
    int m_hits = 0;
};

// Counts the looks, or the listings, of one path while it lives; none fails.
// A test that fails each of them in turn (FailingLook's `nth`) learns first
// how many a clean run makes.
class CountingLook
{
public:
    CountingLook(platform::LookCall call, const QString &path) : m_counter(call, path, 0) {}
    int calls() const { return m_counter.hits(); }

private:
    FailingLook m_counter;
};

} // namespace r56::test
