// Taking a hand-over lock as a window does: at once when free; while another
// copy holds it, with the wait note up until it lets go; after too long a wait,
// or with a lock that cannot be used, a message and nothing held.
#include "shared/handoverwait.h"

#include "platform/presence.h"

#include "msgrecorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

using namespace r56;
using namespace r56::test;
using platform::Handover;

namespace {

const HandoverTexts kTexts{QStringLiteral("列印報表"), QStringLiteral("請稍候 wait"), QStringLiteral("忙 busy"),
                           QStringLiteral("沒有印出 nothing printed")};

} // namespace

TEST(HandoverWait, TakesAtOnceWaitsOrSaysWhy)
{
    struct Case
    {
        const char *what;
        bool held;           // another copy holds the lock at the start
        int lettingGoMs;     // ...and lets go after this long (-1 never)
        bool folder;         // a folder stands under the lock's name
        bool taken;          // this copy ends up holding it
        bool noted;          // the wait note was shown (and closed)
        std::optional<QString> said; // the message
    };
    const Case cases[] = {
        {"free: taken at once, nothing said", false, -1, false, true, false, std::nullopt},
        {"held a moment: taken once let go, the note up meanwhile", true, 150, false, true, true, std::nullopt},
        {"held all the while: busy said", true, -1, false, false, true, kTexts.busy},
        {"a folder under the name: the failure said with the path", false, -1, true, false, false,
         kTexts.failed + QStringLiteral("\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("printr5r6.ini.lock"));
        if (c.folder) {
            ASSERT_TRUE(QDir().mkdir(path));
        }
        MessageRecorder messages;
        Handover other;
        if (c.held)
            other = Handover::trytake(path);
        QTimer letgo;
        letgo.setSingleShot(true);
        QObject::connect(&letgo, &QTimer::timeout, [&] { other.release(); });
        if (c.lettingGoMs >= 0)
            letgo.start(c.lettingGoMs);
        QElapsedTimer clock;
        clock.start();
        const Handover h = takehandover(path, kTexts, 600);
        EXPECT_EQ(h.held(), c.taken);
        if (c.held && c.lettingGoMs < 0) {
            EXPECT_GE(clock.elapsed(), 600);
        }
        const bool noted = !messages.empty() && messages.messages.first().kind == mkWait;
        EXPECT_EQ(noted, c.noted);
        if (noted) {
            EXPECT_EQ(messages.messages.first().text, kTexts.waiting);
            EXPECT_EQ(messages.closes, 1);
        }
        EXPECT_FALSE(messages.waitShowing);
        const qsizetype told = messages.messages.size() - (noted ? 1 : 0);
        EXPECT_EQ(told, c.said ? 1 : 0);
        if (c.said && told == 1) {
            EXPECT_TRUE(messages.last().text.startsWith(*c.said)) << messages.last().text.toStdString();
            EXPECT_EQ(messages.last().caption, kTexts.caption);
            if (c.folder) {
                EXPECT_TRUE(messages.last().text.contains(path));
                EXPECT_EQ(messages.last().text, kTexts.failed + QStringLiteral("\r\n") + handoverfailedtext(h));
                EXPECT_TRUE(handoverfailedtext(h).endsWith(platform::systemerrortext(EISDIR)));
            }
        }
    }
}
