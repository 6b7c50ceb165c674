/*
 * Takes a hand-over lock for a window: takehandover tries it once and, while another copy holds
 * it, shows a wait note and tries again every 15 ms until it is taken, fails or `limitMs` runs
 * out. The events run meanwhile, user input aside, so the windows stay painted. A lock still busy
 * or failed is told in a message; the handle is returned either way. handoverfailedtext builds the
 * bilingual failure message.
 */
#include "shared/handoverwait.h"

#include "platform/presence.h"
#include "shared/showmsg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace r56 {

QString handoverfailedtext(const platform::Handover &h)
{
    const QString head = QStringLiteral("未能使用鎖定檔:%1\r\nNao foi possivel usar o ficheiro de bloqueio: %1\r\n")
                             .arg(h.path());
    // An error of 0 means the name holds something other than a regular file.
    if (h.error())
        return head + platform::systemerrortext(h.error());
    return head + QStringLiteral("該名稱不是一般檔案\r\nO nome nao e de um ficheiro normal");
}

platform::Handover takehandover(const QString &lockpath, const HandoverTexts &texts, int limitMs)
{
    platform::Handover h = platform::Handover::trytake(lockpath);
    if (h.state() == platform::Handover::State::Busy) {
        // The other copy holds it for a moment (until its reader has what it
        // needs): tried again every few milliseconds, the note up meanwhile.
        showmsgw(texts.caption, texts.waiting, mkWait);
        QElapsedTimer clock;
        clock.start();
        while (h.state() == platform::Handover::State::Busy && clock.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(15);
            h = platform::Handover::trytake(lockpath);
        }
        // The wait note goes before any message below is shown.
        closemsgw();
    }
    switch (h.state()) {
    case platform::Handover::State::Busy:
        showmsgw(texts.caption, texts.busy, mkContinue);
        break;
    case platform::Handover::State::Failed:
        // The caller's text, when given, stands above the lock's own failure.
        showmsgw(texts.caption,
                 texts.failed.isEmpty() ? handoverfailedtext(h)
                                        : texts.failed + QStringLiteral("\r\n") + handoverfailedtext(h),
                 mkContinue);
        break;
    default:
        break;
    }
    return h;
}

} // namespace r56
