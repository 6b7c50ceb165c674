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
    // `nth` 0 fails every such call; n > 0 only the nth one (a medium that
    // fails once), the others answered as the system answers them.
    FailingLook(platform::LookCall call, const QString &path, int error, int nth = 0)
        : m_call(call), m_path(clean(path)), m_error(error), m_nth(nth)
    {
        platform::setLookHook([this](platform::LookCall c, const QString &p) {
            if (c != m_call || clean(p) != m_path)
                return 0;
            ++m_calls;
            if (m_nth && m_calls != m_nth)
                return 0;
            if (m_error)
                ++m_hits;
            return m_error;
        });
    }
    ~FailingLook() { platform::setLookHook({}); }
    FailingLook(const FailingLook &) = delete;
    FailingLook &operator=(const FailingLook &) = delete;

    // How many calls it failed.
    int hits() const { return m_hits; }
    // How many such calls were made (an error of 0 counts them only).
    int calls() const { return m_calls; }

private:
    static QString clean(const QString &p) { return QDir::cleanPath(QFileInfo(p).absoluteFilePath()); }

    platform::LookCall m_call;
    QString m_path;
    int m_error;
    int m_nth;
    int m_hits = 0;
    int m_calls = 0;
};

} // namespace r56::test
