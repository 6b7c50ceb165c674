#pragma once
// A folder whose listing fails, in the two ways a user meets: the medium
// fails the listing (the platform's look hook), or the folder may be entered
// but not read (its permission bits, with root held to them).
#include "failinglook.h"
#include "permissions.h"

#include <QFile>
#include <QFileDevice>
#include <QString>
#include <cerrno>
#include <optional>

namespace r56::test {

struct UnlistedCase
{
    const char *what;
    bool unlistable; // the folder may be entered, not listed; else its listing fails
    int error;       // what the listing answers
};

// Its listing fails once; it may not be read.
inline constexpr UnlistedCase unlistedCases[] = {{"listing fails once", false, EIO},
                                                 {"folder not readable", true, EACCES}};

// While it lives, the calling thread has no permission override. arm() makes
// the folder's listing fail as `how` says: through a failing look (the nth
// listing, from 1; 0 for every one), or by setting the folder's permissions
// to `whileUnlisted` (each test keeps what it needs besides being entered).
// restore() gives the folder back its owner's read, write and search; going,
// it does so if not done yet.
class UnlistedFolder
{
public:
    UnlistedFolder(const UnlistedCase &how, const QString &folder, QFileDevice::Permissions whileUnlisted, int nth = 1)
        : m_how(how), m_folder(folder), m_whileUnlisted(whileUnlisted), m_nth(nth)
    {
    }
    ~UnlistedFolder()
    {
        if (!m_restored)
            restore();
    }
    UnlistedFolder(const UnlistedFolder &) = delete;
    UnlistedFolder &operator=(const UnlistedFolder &) = delete;

    // False only for a folder that may not be read where root cannot give up
    // its permission override: that case cannot run.
    bool ready() const { return !m_how.unlistable || m_asAnyUser.heldToPermissions(); }

    bool arm()
    {
        m_restored = false;
        if (!m_how.unlistable) {
            m_failing.emplace(platform::LookCall::List, m_folder, m_how.error, m_nth);
            return true;
        }
        return QFile::setPermissions(m_folder, m_whileUnlisted);
    }

    bool restore()
    {
        m_restored = true;
        return QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    const UnlistedCase m_how;
    const QString m_folder;
    const QFileDevice::Permissions m_whileUnlisted;
    const int m_nth;
    const WithoutPermissionOverride m_asAnyUser;
    std::optional<FailingLook> m_failing;
    bool m_restored = true;
};

} // namespace r56::test
