#pragma once
// Taking a hand-over lock (platform/handover.h) as a window does: at once
// when it is free; while another copy holds it, waiting a while with a wait
// note on the screen (the events run, input aside, so that the windows stay
// painted); then telling the user that another copy is at it. A lock that
// cannot be opened is told with its path and the system's error.
#include "platform/handover.h"

#include <QString>

namespace r56 {

struct HandoverTexts
{
    QString caption; // of the note and of the messages
    QString waiting; // the wait note while another copy holds the lock
    QString busy;    // another copy held it all the while: nothing was done
    QString failed;  // above the lock's own failure: what was not done
};

// The lock at `lockpath`, held, or not held after its message was shown.
// `limitMs` bounds the wait.
platform::Handover takehandover(const QString &lockpath, const HandoverTexts &texts, int limitMs);

// The message of a lock file that cannot be used: its path and the system's
// error (or what stands under its name).
QString handoverfailedtext(const platform::Handover &h);

} // namespace r56
