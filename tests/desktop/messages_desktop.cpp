// The message window on a real desktop: every message comes up, above the
// window that asked for it and with the keyboard, however quickly it follows
// the wait note.
#include "desktop.h"

#include "platform/form.h"
#include "platform/handover.h"
#include "shared/handoverwait.h"
#include "shared/showmsg.h"
#include "shared/ur5r6msg.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace r56;
using namespace r56::desk;

namespace {

Tfr5r6msgw *modalMessage()
{
    return qobject_cast<Tfr5r6msgw *>(QApplication::activeModalWidget());
}

// A window of the program that asks: shown, and active.
struct Opener : platform::TForm
{
    explicit Opener(bool onTop)
    {
        setObjectName(QStringLiteral("opener"));
        setCaption(QStringLiteral("opener"));
        setClientSize(520, 360);
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        centerOnScreen();
    }
};

// Waits until the message asked for is up: shown, mapped by the server, with
// the X input focus (so that Enter answers it). False, with pictures, when it
// does not come within `ms`.
bool messageComesUp(const char *what, int round, int ms = 4000)
{
    const bool up = waitUntil([] { return modalMessage() && modalMessage()->isVisible(); }, ms)
        && waitUntil([] { return viewable(modalMessage()) && hasXFocus(modalMessage()); }, ms);
    if (!up) {
        ADD_FAILURE() << what << ", round " << round
                      << ": the message runs modally but never came up on the screen with the keyboard";
        screenshots(QStringLiteral("not-up"));
    }
    return up;
}

// The user's side of `rounds` messages in a row: each comes up and Enter
// answers it (`answered` counts the answers the program got).
void answerEach(int rounds, const char *what, const std::atomic<int> &answered)
{
    for (int i = 0; i < rounds; ++i) {
        if (!messageComesUp(what, i)) {
            closeModals();
            return;
        }
        key(QStringLiteral("Return"));
        if (!waitUntil([&] { return answered > i; }, 4000)) {
            ADD_FAILURE() << what << ", round " << i << ": Enter did not answer it";
            return;
        }
    }
}

// The shown message window (a wait note has no modal run); null when none.
Tfr5r6msgw *shownMessage()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<Tfr5r6msgw *>(w); m && m->isVisible())
            return m;
    return nullptr;
}

// The share of the window's pixels that the screen shows as the window
// draws them: 1 once it is painted where it stands, near 0 while the screen
// still shows what was there before.
double paintedShare(QWidget *w)
{
    const QImage drawn = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    const QImage shown = w->screen()->grabWindow(0, at.x(), at.y(), w->width(), w->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (drawn.size() != shown.size() || drawn.isNull())
        return 0;
    qsizetype same = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            same += drawn.pixel(x, y) == shown.pixel(x, y);
    return double(same) / (double(drawn.width()) * drawn.height());
}

} // namespace

// The main window's wait notes, each shown again and again: when the work
// behind a note starts (right after it was asked for, without the event loop
// running again), the note is on the screen, mapped by the server and
// painted there. One that is only asked for would stay unmapped, or blank,
// for as long as the work takes.
TEST(Messages, AWaitNoteStandsPaintedBeforeTheWorkStarts)
{
    const struct
    {
        QString caption, text;
    } notes[] = {
        {QStringLiteral("匯出資料(Exportacao dos Dados)"),
         QStringLiteral("\r\n正在處理資料,\r\n請稍候 !\r\n\r\nEsta a processar os dados, por favor de espera")},
        {QStringLiteral("注意(Atencao)"), processingText()},
    };
    MessageWindowHandler handler;
    Opener main(false);
    main.show();
    // The main window is up as a user finds it before any work: mapped and,
    // where a window manager runs (it stacks the windows), given the
    // keyboard by it; on a machine under load it may otherwise still raise
    // the main window over the first note.
    ASSERT_TRUE(waitUntil([&] { return viewable(&main) && (stacking().isEmpty() || hasXFocus(&main)); }));
    for (const auto &note : notes) {
        for (int round = 0; round < 8 && !failed(); ++round) {
            showmsgw(note.caption, note.text, mkWait);
            // The work would start here.
            Tfr5r6msgw *shown = shownMessage();
            ASSERT_NE(shown, nullptr) << note.text.toStdString();
            EXPECT_TRUE(viewable(shown)) << note.text.toStdString() << ", round " << round << ": not mapped";
            const double share = paintedShare(shown);
            EXPECT_GT(share, 0.9) << note.text.toStdString() << ", round " << round << ": not painted";
            if (failed())
                screenshots(QStringLiteral("wait-note"));
            closemsgw();
        }
    }
}

// Messages in quick succession, each run over and over: the report step's
// wait note, hidden as soon as the counts are made, and at once the notice
// before printing; a question asked the moment the one before was answered.
// Each message comes up and Enter answers it; one that the window manager
// never maps would leave the program frozen behind an invisible modal window.
TEST(Messages, EachMessageOfAQuickSuccessionComesUp)
{
    struct Case
    {
        const char *what;
        int rounds;
        std::function<int()> ask; // one round; the answer the program got
        int answer;
    };
    const Case cases[] = {
        {"the notice after the wait note", 40,
         [] {
             showmsgw(QStringLiteral("注意(Atencao)"), processingText(), mkWait);
             QCoreApplication::processEvents();
             closemsgw();
             return showmsgw(QStringLiteral("注意(Atencao)"), QStringLiteral("列印報表前, 請先關閉其他應用程式。"),
                             mkContinue);
         },
         2},
        {"a question right after another", 40,
         [] { return showmsgw(QStringLiteral("R5/R6"), QStringLiteral("是否繼續?"), mkYesNo); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MessageWindowHandler handler;
        Opener main(false);
        main.show();
        std::atomic<int> answered = 0;
        Driver user([&] { answerEach(c.rounds, c.what, answered); });
        for (int i = 0; i < c.rounds && !failed(); ++i) {
            EXPECT_EQ(c.ask(), c.answer);
            ++answered;
        }
        user.join();
    }
}

// A message asked for by a window that stays on top (the report selection
// window) comes up above it, not hidden behind it; so does one asked for by a
// window that does not. The same for the plain system box.
TEST(Messages, AMessageComesUpAboveTheWindowThatAskedForIt)
{
    for (bool plainBox : {false, true}) {
        for (bool onTop : {true, false}) {
            const std::string what = std::string(plainBox ? "the plain box" : "the message window") + " of "
                + (onTop ? "a window that stays on top" : "any window");
            MessageWindowHandler handler;
            Opener main(false);
            main.show();
            Opener asker(onTop);
            Driver user([&] {
                QWidget *box = nullptr;
                if (!waitUntil([&] { return asker.isVisible(); })
                    || !waitUntil([&] {
                           box = QApplication::activeModalWidget();
                           return box && box != &asker && box->isVisible();
                       })
                    || !waitUntil([&] { return viewable(box) && hasXFocus(box); })) {
                    screenshots(QStringLiteral("not-up"));
                    ADD_FAILURE() << what << " did not come up with the keyboard";
                    closeModals();
                    return;
                }
                if (windowManager() && !stackedAbove(box, &asker)) {
                    screenshots(QStringLiteral("behind"));
                    ADD_FAILURE() << what << " is behind the window that asked for it";
                }
                key(QStringLiteral("Return"));
                EXPECT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == &asker; })) << what;
                gui([&] { asker.setModalResult(platform::mrOk); });
            });
            QTimer::singleShot(300, &asker, [plainBox] {
                if (plainBox)
                    msgbox(QStringLiteral("請先選擇開啟上半年或下半年！"), QStringLiteral("R5/R6"), mbOk);
                else
                    showmsgw(QStringLiteral("注意(Attencao)"), QStringLiteral("上邊界超出範圍"), mkContinue);
            });
            asker.showModal();
            user.join();
        }
    }
}

// The wait for another copy's hand-over, asked for by a window running
// modally (the report selection window, which stays on top; the export
// window): the wait note comes up above that window, where the user sees
// it, not mapped behind it for as long as the other copy holds the lock.
TEST(Messages, AHandOverWaitNoteComesUpAboveTheModalWindowThatAskedForIt)
{
    for (bool onTop : {true, false}) {
        const std::string what = std::string("the wait note of ")
            + (onTop ? "a modal window that stays on top" : "a modal window");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString lock = dir.filePath(QStringLiteral("job.lock"));
        // The other copy's hold on the lock.
        platform::Handover other = platform::Handover::trytake(lock);
        ASSERT_TRUE(other.held()) << what;
        MessageWindowHandler handler;
        Opener main(false);
        main.show();
        Opener asker(onTop);
        bool tookIt = true;
        Driver user([&] {
            Tfr5r6msgw *note = nullptr;
            if (!waitUntil([&] {
                    note = shownMessage();
                    return note && viewable(note);
                })) {
                screenshots(QStringLiteral("no-note"));
                ADD_FAILURE() << what << " never came up";
            } else if (windowManager()) {
                bool above = false;
                for (int i = 0; i < 50 && !above; ++i) {
                    above = stackedAbove(note, &asker);
                    if (!above)
                        pause(40);
                }
                if (!above) {
                    screenshots(QStringLiteral("behind"));
                    ADD_FAILURE() << what << " is behind the window that asked for it";
                }
            }
            // The other copy lets go: the waiting one takes the lock.
            gui([&] { other.release(); });
            EXPECT_TRUE(waitUntil([&] { return shownMessage() == nullptr; })) << what << " stays up";
            gui([&] { asker.setModalResult(platform::mrOk); });
        });
        QTimer::singleShot(300, &asker, [&] {
            const platform::Handover h = takehandover(
                lock, {QStringLiteral("列印報表 ( Impressao do Mapa )"), QStringLiteral("另一份程式正在列印報表,\r\n請稍候 !"),
                       QStringLiteral("busy"), QStringLiteral("failed")},
                20000);
            tookIt = h.held();
        });
        asker.showModal();
        user.join();
        EXPECT_TRUE(tookIt) << what;
    }
}
