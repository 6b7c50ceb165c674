// The print program's window: the summary runs at once and ends with status
// 0; a long range waits for the button with the red warnings; while a job
// prints the window shows the page it prints and its exit button (or close
// box) stops it, leaving no file; a report this program lacks and a job that
// was never read print nothing and end with a non-zero status. Run offscreen
// and, with QT_QPA_PLATFORM=xcb under a window manager, on a real display.
#include "printing/u_pr56_main.h"

#include "components/kitriched.h"
#include "msgrecorder.h"
#include "pdfcheck.h"
#include "printfixture.h"
#include "printing/pr56job.h"
#include "platform/fonts.h"
#include "shared/big5.h"

#include <QDir>
#include <QFontInfo>
#include <QEventLoop>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

using namespace r56;
using namespace r56::test;

namespace {

// The statuses the window reported through `finished`.
struct Finished
{
    // The connection's context is the window itself, so the lambda stops being called once that
    // window is destroyed; each status is appended and the local loop is quit so that wait()
    // returns.
    explicit Finished(Tfkbvprint &w)
    {
        QObject::connect(&w, &Tfkbvprint::finished, &w, [this](int s) {
            statuses.append(s);
            loop.quit();
        });
    }
    // Returns at once if `finished` has already been seen; otherwise it runs the local loop until
    // either the signal or the single-shot timeout quits it, and then reports whether any status
    // was recorded.
    bool wait(int ms)
    {
        if (statuses.isEmpty()) {
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return !statuses.isEmpty();
    }
    QList<int> statuses;
    QEventLoop loop;
};

// Each test gets a fresh declaration with an employer and one article-32 worker, and the program
// path that names the job file; the PDF output path is put into print::kPdfVar so the printed
// pages land in a file the tests can count.
class PrintWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(decl.writeEmployer());
        ASSERT_TRUE(decl.writeWorkers({{32, "12345678", "陳大文", "CHAN", Currency::fromUnits(10),
                                        " ", Currency(), Currency(), ""}}));
        program = decl.path(QStringLiteral("printr5r6"));
        pdf = pdfPath(decl.dir.path(), QStringLiteral("job.pdf"));
        // A PDF left from an earlier run would make the "no file" checks fail, so it is removed
        // before any job runs.
        QFile::remove(pdf);
        qputenv(print::kPdfVar, pdf.toLocal8Bit());
    }
    // The variable is process-wide, so it must not leak into tests that do not use this fixture.
    void TearDown() override { qunsetenv(print::kPdfVar); }
    // The job is always one line ending in CR LF, written to the file that pr56::jobfilename
    // derives from the program path.
    void job(const QByteArray &line)
    {
        ASSERT_TRUE(writeFile(pr56::jobfilename(program), line + "\r\n"));
    }
    // The declaration's company field, in Big5, is used as the last field of every job line.
    QByteArray path() const { return big5::encode(decl.cmp); }

    Declaration decl;
    QString program;
    QString pdf;
    // Records every message box the window raises, so the tests can require none, or exactly one.
    MessageRecorder messages;
};

} // namespace

TEST_F(PrintWindow, SummaryPrintsAtOnceAndEndsWithZero)
{
    // Kind '0' with pages 1 to 1.
    job(printjob::buildline('0', false, false, 1, 1, true, 0, 0, false, false, path()));
    Tfkbvprint w;
    // The window has a fixed client area of 425 by 297.
    EXPECT_EQ(w.clientSize(), QSize(425, 297));
    w.show();
    Finished done(w);
    w.setupjob(program, {});
    w.announcejob();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(w.prtmsg->text().isEmpty());
    // Printing has already finished inside announcejob: the window is hidden, Timer1 is running
    // and the PDF already holds its page. `finished` only arrives later, from the event loop, so
    // the test has to wait for it.
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(w.exitStatus(), 0);
    EXPECT_EQ(pdfPages(pdf), 1);
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(done.statuses.first(), 0);
}

TEST_F(PrintWindow, LongRangeWaitsForTheButton)
{
    // Pages 1 to 51 is one past the 50 pages that print without asking, so the window stops and
    // shows its buttons.
    job(printjob::buildline('1', true, false, 1, 51, true, 0, 0, true, false, path()));
    Tfkbvprint w;
    w.show();
    w.setupjob(program, {});
    w.announcejob();
    EXPECT_TRUE(w.bt2->isVisible());
    EXPECT_TRUE(w.btexit->isVisible());
    EXPECT_EQ(w.bt2->text(), QStringLiteral("預覽\nPrevisao"));
    EXPECT_EQ(w.prtmsg->Lines().string(0), QStringLiteral("預覽32條例的僱員或散工名表"));
    EXPECT_TRUE(w.prtmsg->text().contains(QStringLiteral("建議分批印出")));
    // No timer runs while the window waits, so nothing ends the program until a button is pressed.
    EXPECT_FALSE(w.Timer1->isActive());
    // The buttons in the system's face (as the declaration program's).
    for (QPushButton *b : {w.bt2, w.btexit})
        EXPECT_EQ(QFontInfo(b->font()).family().toStdString(), QFontInfo(platform::mingFont(13)).family().toStdString());
    // Setting R56_TEST_SHOTS to a folder saves a picture of the waiting window there.
    const QString shots = qEnvironmentVariable("R56_TEST_SHOTS");
    if (!shots.isEmpty())
        w.grab().save(shots + QStringLiteral("/fkbvprint.png"));
    Finished done(w);
    // Here `finished` is emitted during the click itself, so no wait is needed: exactly one status
    // must already be recorded.
    w.btexit->click();
    ASSERT_EQ(done.statuses.size(), 1);
    EXPECT_NE(done.statuses.first(), 0);
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

namespace {

// What the window showed each time the program's events ran while its job
// printed; `act` runs at the first such time.
struct WhilePrinting
{
    // A zero-interval timer fires on every pass of the event loop, so it samples the window each
    // time printing yields to events. Turns outside printing() are ignored.
    explicit WhilePrinting(Tfkbvprint &w) : w(w)
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (!this->w.printing())
                return;
            ++turns;
            pane = this->w.prtmsg->text();
            panes.append(pane);
            exitUsable = this->w.btexit->isVisible() && this->w.btexit->isEnabled();
            // std::exchange clears `act` before calling it, so an action that re-enters the event
            // loop cannot run a second time.
            if (act)
                std::exchange(act, nullptr)();
        });
        timer.start();
    }
    Tfkbvprint &w;
    QTimer timer;
    int turns = 0;
    QString pane;
    QStringList panes; // every turn's
    bool exitUsable = false;
    std::function<void()> act;
};

// n workers of article 32.
QList<Worker> workers(int n)
{
    // Worker takes a const char pointer from constData(), so the bytes must outlive this function;
    // the static list keeps them. Each id is 10000000 + i, for example 10000599 for i = 599,
    // giving distinct eight-digit numbers.
    static QList<QByteArray> keep;
    keep.clear();
    for (int i = 0; i < n; ++i)
        keep << QByteArray::number(10000000 + i);
    QList<Worker> rows;
    for (int i = 0; i < n; ++i)
        rows << Worker{32, keep[i].constData(), "陳大文", "CHAN", Currency::fromUnits(10), " ", Currency(), Currency(), ""};
    return rows;
}

} // namespace

TEST_F(PrintWindow, WhileAJobPrintsTheWindowPaintsAndShowsThePageItPrints)
{
    // 600 workers give the nominal list enough rows for a 60-page range.
    ASSERT_TRUE(decl.writeWorkers(workers(600)));
    job(printjob::buildline('1', true, false, 1, 60, true, 0, 0, false, false, path()));
    Tfkbvprint w;
    w.show();
    w.setupjob(program, {});
    w.announcejob();
    ASSERT_TRUE(w.bt2->isVisible()) << "more than 50 pages wait for the button";
    WhilePrinting seen(w);
    // The whole print runs inside this click, so `seen` holds what was shown while it ran by the
    // time the click returns.
    w.bt2->click();
    EXPECT_GT(seen.turns, 0) << "the program's events ran while it printed";
    EXPECT_TRUE(seen.pane.contains(QStringLiteral("列印中：第"))) << seen.pane.toStdString();
    EXPECT_TRUE(seen.pane.contains(QStringLiteral("頁，共 60 頁")));
    EXPECT_TRUE(seen.pane.contains(QStringLiteral("A imprimir: pagina")));
    EXPECT_TRUE(seen.exitUsable) << "the exit button stops the job";
    EXPECT_EQ(w.exitStatus(), 0);
    // The whole 60-page range was printed, with no stop.
    EXPECT_EQ(pdfPages(pdf), 60);
    EXPECT_TRUE(messages.empty()) << "no wait note over the window";
}

TEST_F(PrintWindow, WhileAnnexPagesArePreparedTheWindowSaysSoAndCanStopTheJob)
{
    // Annex A of 6,000 workers: its rows take a moment to build before the
    // first page.
    const QList<Worker> many = workers(6000);
    // A saved annex sub-table with one record per worker, keyed by that worker's number under item
    // code 101, gives annex A 6,000 rows to prepare.
    ASSERT_TRUE(decl.writeWorkers(many));
    {
        Tdm56 dm;
        for (const Worker &x : many)
            dm.sub.appendRecord({MemValue(QByteArray(x.cntb)), MemValue("101"), MemValue(Currency::fromUnits(5)),
                                 MemValue(0)});
        ASSERT_TRUE(dm.savesub(decl.base + QStringLiteral(".axa"), false));
    }
    struct Case
    {
        const char *name;
        bool stop;
    };
    for (const Case c : {Case{"prepared, then printed", false}, Case{"stopped while preparing", true}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(pdf);
        // Kind '2' is the annex report, over pages 1 to 60.
        job(printjob::buildline('2', true, false, 1, 60, true, 0, 0, false, false, path()));
        Tfkbvprint w;
        w.show();
        Finished done(w);
        w.setupjob(program, {});
        w.announcejob();
        ASSERT_TRUE(w.bt2->isVisible()) << "more than 50 pages wait for the button";
        WhilePrinting seen(w);
        // In the stop case the exit button is pressed on the first turn that sees the job
        // printing.
        if (c.stop)
            seen.act = [&] { w.btexit->click(); };
        // The window as it shows the preparation, to look at.
        const QString shots = qEnvironmentVariable("R56_TEST_SHOTS");
        // This timer takes one picture as soon as the preparation text appears and then stops
        // itself. It only runs when R56_TEST_SHOTS is set and the job is not being stopped.
        QTimer shot;
        shot.setInterval(0);
        QObject::connect(&shot, &QTimer::timeout, [&] {
            if (w.prtmsg->text().contains(QStringLiteral("正在準備列印頁"))) {
                shot.stop();
                w.grab().save(shots + QStringLiteral("/fkbvprint_preparing.png"));
            }
        });
        if (!shots.isEmpty() && !c.stop)
            shot.start();
        w.bt2->click();
        ASSERT_GT(seen.turns, 0) << "the program's events ran before the first page";
        // The wait note first, on the screen before the work starts; then
        // how far the preparation is.
        EXPECT_TRUE(seen.panes.front().contains(QStringLiteral("資料處理中請稍候"))) << seen.panes.front().toStdString();
        const auto preparing = [](const QString &pane) {
            return pane.contains(QStringLiteral("正在準備列印頁")) && pane.contains(QStringLiteral("A preparar as paginas"));
        };
        EXPECT_TRUE(std::any_of(seen.panes.begin(), seen.panes.end(), preparing));
        // It counts the pages of the job (60 of the annex's 601), up to the
        // last of them.
        QList<int> counted;
        // Group 1 is the page reached and group 2 is the total. The total must always be 60, and
        // the page numbers seen must never go down.
        static const QRegularExpression count(QStringLiteral("正在準備列印頁，請稍候：(\\d+) / (\\d+)"));
        for (const QString &pane : std::as_const(seen.panes)) {
            const QRegularExpressionMatch m = count.match(pane);
            if (!m.hasMatch())
                continue;
            EXPECT_EQ(m.captured(2), QStringLiteral("60")) << pane.toStdString();
            counted << m.captured(1).toInt();
        }
        ASSERT_FALSE(counted.isEmpty());
        EXPECT_TRUE(std::is_sorted(counted.begin(), counted.end()));
        if (!c.stop) {
            EXPECT_EQ(counted.back(), 60);
        }
        if (c.stop) {
            // A stop during preparation ends the program with exitCancelled and writes no PDF.
            ASSERT_TRUE(done.wait(2000)) << "the program ends at once";
            EXPECT_EQ(done.statuses.first(), int(pr56::exitCancelled));
            EXPECT_FALSE(QFileInfo::exists(pdf));
        } else {
            EXPECT_EQ(w.exitStatus(), 0);
            EXPECT_EQ(pdfPages(pdf), 60);
        }
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(PrintWindow, TheExitButtonOrTheCloseBoxStopsAJobAndLeavesNoFile)
{
    // 500 workers fill the 50-page range.
    ASSERT_TRUE(decl.writeWorkers(workers(500)));
    struct Case
    {
        const char *name;
        std::function<void(Tfkbvprint &)> stop;
    };
    const Case cases[] = {
        {"exit button", [](Tfkbvprint &w) { w.btexit->click(); }},
        {"close box", [](Tfkbvprint &w) { w.close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A stopped job must leave an existing file untouched, so "OLD" is written first and read
        // back afterwards.
        ASSERT_TRUE(writeFile(pdf, "OLD"));
        // 50 pages: printed at once, without the button.
        job(printjob::buildline('1', true, false, 1, 50, true, 0, 0, false, false, path()));
        Tfkbvprint w;
        w.show();
        Finished done(w);
        w.setupjob(program, {});
        // This is set up before announcejob because a 50-page job starts printing inside that
        // call.
        WhilePrinting seen(w);
        seen.act = [&] { c.stop(w); };
        w.announcejob();
        ASSERT_TRUE(done.wait(2000)) << "the program ends at once";
        EXPECT_EQ(done.statuses.first(), int(pr56::exitCancelled));
        EXPECT_EQ(readFile(pdf), QByteArray("OLD"));
        // Checks that no hidden file matching ".job.pdf.*" is left next to the output.
        EXPECT_TRUE(QDir(QFileInfo(pdf).absolutePath())
                        .entryList({QStringLiteral(".job.pdf.*")}, QDir::Files | QDir::Hidden)
                        .isEmpty())
            << "no part of a file is left";
        EXPECT_FALSE(w.isVisible());
        // After a stop, Timer1 is not running, unlike the run that prints nothing and ends by its
        // timer.
        EXPECT_FALSE(w.Timer1->isActive());
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(PrintWindow, NothingPrintedEndsNonZero)
{
    // The three cases are: no job file at all; a line whose kind is '9'; and kind '2' (annex),
    // which this program does not print.
    struct Case { const char *name; QByteArray line; };
    const Case cases[] = {
        {"no job at all", QByteArray()},
        {"bad job", "9 - 32 -- 1 3  1 0 0 0  P " + path()},
        {"report not in this program", printjob::buildline('2', true, false, 1, 3, true, 0, 0, false, false, path())},
    };
    for (const Case &c : cases) {
        if (c.line.isEmpty())
            QFile::remove(pr56::jobfilename(program));
        else
            job(c.line);
        // The recorder and the fixture are shared by all three cases, so earlier messages are
        // cleared before each one is counted.
        messages.messages.clear();
        Tfkbvprint w;
        w.show();
        w.setupjob(program, {});
        w.announcejob();
        EXPECT_NE(w.exitStatus(), 0) << c.name;
        EXPECT_EQ(messages.messages.size(), 1) << c.name;
        // Each failure is announced by exactly one message; the program then ends by its timer and
        // writes no file.
        EXPECT_TRUE(w.Timer1->isActive()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(pdf)) << c.name;
    }
}

TEST(PrintWindowTexts, EveryOutcomeThatPrintedNothingSaysSo)
{
    // Every outcome that printed nothing has some text to show.
    for (auto r : {print::Outcome::NoPrinter, print::Outcome::Failed, print::Outcome::Empty})
        EXPECT_FALSE(print::outcomeText(r).isEmpty()) << int(r);
    // Without a printer, both languages say how to print into a file.
    const QStringList halves = print::outcomeText(print::Outcome::NoPrinter).split(QStringLiteral("\r\n\r\n"));
    ASSERT_EQ(halves.size(), 2);
    for (const QString &half : halves)
        EXPECT_TRUE(half.contains(QLatin1String(print::kPdfVar))) << half.toStdString();
    // A report that refused has said why itself.
    for (auto r : {print::Outcome::Printed, print::Outcome::PreviewClosed, print::Outcome::Refused})
        EXPECT_TRUE(print::outcomeText(r).isEmpty()) << int(r);
}

// With one worker, the nominal list has a single page. A range from 1 to 3 prints just that page,
// while a range starting at page 2 finds no data at all.
TEST_F(PrintWindow, NominalListPrintsAsKindOneAndAnEmptyRangeEndsNonZero)
{
    struct Case
    {
        const char *name;
        int first, last;
        bool printed;
    };
    for (const Case c : {Case{"page 1", 1, 3, true}, Case{"first page beyond the list", 2, 3, false}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(pdf);
        messages.messages.clear();
        job(printjob::buildline('1', true, false, c.first, c.last, true, 0, 0, false, false, path()));
        Tfkbvprint w;
        w.show();
        w.setupjob(program, {});
        w.announcejob();
        EXPECT_EQ(w.exitStatus() == 0, c.printed);
        EXPECT_EQ(QFileInfo::exists(pdf), c.printed);
        if (c.printed)
            EXPECT_EQ(pdfPages(pdf), 1);
        else
            EXPECT_TRUE(messages.anyTextContains(QStringLiteral("列印範圍沒有資料")));
    }
}
