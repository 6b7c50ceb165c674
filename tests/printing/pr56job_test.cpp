// The print program's job set-up without its window: the job file's name,
// bounded reading, the employer file read (never created), the tables of the
// job's half, the command-line form, and the description texts.
#include "printing/pr56job.h"

#include "failinglook.h"
#include "msgrecorder.h"
#include "printfixture.h"
#include "shared/big5.h"
#include "unlistedfolder.h"

#include "platform/handover.h"
#include "platform/regularfile.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <optional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace r56;
using namespace r56::test;

TEST(PrintProgramJobFile, NamedAfterTheProgramBesideIt)
{
    struct Case { const char *program; const char *job; };
    const Case cases[] = {
        {"/opt/r56/printr5r6", "/opt/r56/printr5r6.ini"},
        {"/opt/r56/printr5r6.exe", "/opt/r56/printr5r6.ini"},
        {"/opt/a.exe.d/printr5r6.EXE", "/opt/a.exe.d/printr5r6.ini"},
        {"/opt/a.exe.d/printr5r6", "/opt/a.exe.d/printr5r6.ini"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pr56::jobfilename(QString::fromLatin1(c.program)), QString::fromLatin1(c.job))
            << c.program;
}

TEST(PrintProgramJobFile, ReadsOneBoundedLine)
{
    QTemporaryDir dir;
    // The job file's name sits in a temporary folder that is empty at first, so the first read
    // finds nothing there.
    const QString f = dir.filePath(QStringLiteral("printr5r6.ini"));
    PrintJob j;
    EXPECT_EQ(pr56::readjobfile(f, j), pr56::JobFile::Missing);
    // The folder itself exists but cannot be read as a file, so it counts as Unreadable rather
    // than Missing.
    EXPECT_EQ(pr56::readjobfile(dir.path(), j), pr56::JobFile::Unreadable);

    // Three MiB with no line end: the read stops at its bound instead of taking it all.
    ASSERT_TRUE(writeFile(f, QByteArray(3 * 1024 * 1024, 'x')));
    EXPECT_EQ(pr56::readjobfile(f, j), pr56::JobFile::TooLong);

    const QByteArray line = "1 - 32 -- 1 3  1 0 0 0  V C:\\DECL\\EMPLOYER.cmp";
    // Only the first line counts. The bytes after its line end are never parsed, however many
    // there are.
    ASSERT_TRUE(writeFile(f, line + "\r\n" + QByteArray(3 * 1024 * 1024, '\x01')));
    ASSERT_EQ(pr56::readjobfile(f, j), pr56::JobFile::Read);
    EXPECT_EQ(j, printjob::parseline(line));

    // The bound is inclusive: kMaxLine blanks and a line end are read, while one blank more is
    // TooLong.
    ASSERT_TRUE(writeFile(f, QByteArray(printjob::kMaxLine, ' ') + "\n"));
    EXPECT_EQ(pr56::readjobfile(f, j), pr56::JobFile::Read);
    ASSERT_TRUE(writeFile(f, QByteArray(printjob::kMaxLine + 1, ' ') + "\n"));
    EXPECT_EQ(pr56::readjobfile(f, j), pr56::JobFile::TooLong);
}

// Each test writes an employer file into the Declaration and puts the program beside it, so the
// job file lands in the same folder. setupjob writes its results into shared names (cmpname,
// dtaname, axaname, cmpfile), so SetUp clears them; otherwise one test's values would pass a later
// test's checks.
class SetupJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(decl.writeEmployer());
        program = decl.path(QStringLiteral("printr5r6"));
        cmpname.clear();
        dtaname.clear();
        axaname.clear();
        cmpfile = TCmpFile();
    }
    void writeJob(const QByteArray &line)
    {
        ASSERT_TRUE(writeFile(pr56::jobfilename(program), line + "\r\n"));
    }
    // The employer file's path in Big5, the form the job line carries it in.
    QByteArray path() const { return big5::encode(decl.cmp); }

    Declaration decl;
    QString program;
    MessageRecorder messages;
};

TEST_F(SetupJob, ReadsTheJobAndTheEmployerAndNamesTheTables)
{
    // No command line is given, so everything comes from the job file.
    writeJob(printjob::buildline('1', true, false, 1, 3, true, 0, 0, true, false, path()));
    ASSERT_TRUE(pr56::setupjob(program, {}));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(pr56::jobready);
    EXPECT_TRUE(pr56::joblist);
    EXPECT_FALSE(pr56::jobannex);
    EXPECT_EQ(pr56::job.first, 1);
    EXPECT_EQ(pr56::job.last, 3);
    // This company id is the one that writeEmployer put in the file, so it shows that the employer
    // file was really read.
    EXPECT_EQ(cmpfile.block.compid(), QByteArray("5012345A"));
    // The table names come from the employer file's base name with a new ending.
    EXPECT_EQ(dtaname, decl.base + QStringLiteral(".dta"));
    EXPECT_EQ(axaname, decl.base + QStringLiteral(".axa"));
}

// Started by a declaration program, the print program holds the job file's
// lock it inherited only until it has read its job, whatever the job: the
// next print of another copy need not wait for this one's report.
TEST_F(SetupJob, TheInheritedLockIsLetGoOnceTheJobIsRead)
{
    struct Case
    {
        const char *what;
        std::optional<QByteArray> job; // the job file's line; none: no job file
        QStringList words;
        bool ready;
    };
    const Case cases[] = {
        {"a job read", printjob::buildline('1', true, false, 1, 3, true, 0, 0, true, false, path()), {}, true},
        {"a job refused (no employer file)",
         printjob::buildline('1', true, false, 1, 3, true, 0, 0, true, false, path() + "x"), {}, false},
        {"no job file, the command line short", std::nullopt, {QStringLiteral("1")}, false},
    };
    // Each case takes this lock first, as a declaration program would before starting the print
    // program.
    const QString lock = printjob::joblockname(program);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(pr56::jobfilename(program));
        if (c.job)
            writeJob(*c.job);
        // The lock is taken without waiting, and its descriptor is published through
        // kInheritedVariable, as if a parent had handed it over.
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        qputenv(platform::kInheritedVariable, QByteArray::number(fd));
        EXPECT_EQ(pr56::setupjob(program, c.words), c.ready);
        // F_GETFD fails only on a closed descriptor, so -1 shows that setupjob closed it.
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the lock is still open";
        // If setupjob left the descriptor open, it is closed here so the next case starts without
        // the lock.
        if (::fcntl(fd, F_GETFD) != -1)
            ::close(fd);
        // trytake holds only when no one else has the lock, so this confirms that closing the
        // descriptor also gave the lock up.
        EXPECT_TRUE(platform::Handover::trytake(lock).held());
    }
}

// Year 2003 with a kind '2' job reads the second set of tables. The same job with year 2023 falls
// back to the single set.
TEST_F(SetupJob, SecondHalfReadsItsOwnTables)
{
    ASSERT_TRUE(decl.writeEmployer(2003));
    writeJob(printjob::buildline('2', false, true, 1, 3, true, 0, 0, false, true, path()));
    ASSERT_TRUE(pr56::setupjob(program, {}));
    EXPECT_EQ(dtaname, decl.base + QStringLiteral(".dt2"));
    EXPECT_EQ(axaname, decl.base + QStringLiteral(".a2a"));
    // A second-half job leaves firsthalf at 0.
    EXPECT_EQ(cmpfile.firsthalf, 0);
    // Only 2003 is declared in halves: another year reads its one set.
    ASSERT_TRUE(decl.writeEmployer(2023));
    ASSERT_TRUE(pr56::setupjob(program, {}));
    EXPECT_EQ(dtaname, decl.base + QStringLiteral(".dta"));
}

// The folder and file names hold runs of blanks, so the path must be taken from the rest of the
// line, not split at blanks.
TEST_F(SetupJob, APathWithBlanksIsReadWholeFromTheFile)
{
    const QString folder = decl.path(QStringLiteral("my  decl s"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(decl.cmp, folder + QStringLiteral("/e m p.cmp")));
    writeJob(printjob::buildline('0', false, false, 1, 1, true, 0, 0, false, false,
                                 big5::encode(folder + QStringLiteral("/e m p.cmp"))));
    ASSERT_TRUE(pr56::setupjob(program, {}));
    EXPECT_EQ(dtaname, folder + QStringLiteral("/e m p.dta"));
}

// SetUp writes no job file, so the words stand in for it. They are the job line split at blanks,
// with empty words dropped.
TEST_F(SetupJob, TheCommandLineStandsInForAMissingJobFile)
{
    const QByteArray line = printjob::buildline('1', true, false, 2, 4, false, 3, -1, false, false, path());
    const QStringList words = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_TRUE(pr56::setupjob(program, words));
    EXPECT_EQ(pr56::job, printjob::parseline(line));

    // With neither a job file nor words, the job is refused in a plain box. In these two checks
    // the number after the colon equals the count of words given: none gives 0, nine give 9.
    ASSERT_FALSE(pr56::setupjob(program, {}));
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.last().plainBox);
    EXPECT_EQ(messages.last().text, QStringLiteral("KBV Print Error:0"));
    EXPECT_FALSE(pr56::jobready);

    ASSERT_FALSE(pr56::setupjob(program, words.mid(0, 9)));
    EXPECT_EQ(messages.last().text, QStringLiteral("KBV Print Error:9"));
}

// A 120-character folder name must not be shortened. Only the last ending changes, so
// "decl.v1.cmp" becomes "decl.v1.dta".
TEST_F(SetupJob, ALongPathIsNeverCut)
{
    const QString folder = decl.path(QString(120, QLatin1Char('d')));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString cmp = folder + QStringLiteral("/decl.v1.cmp");
    ASSERT_TRUE(QFile::copy(decl.cmp, cmp));
    writeJob(printjob::buildline('0', false, false, 1, 1, true, 0, 0, false, false, big5::encode(cmp)));
    ASSERT_TRUE(pr56::setupjob(program, {}));
    EXPECT_EQ(cmpname, cmp);
    EXPECT_EQ(dtaname, folder + QStringLiteral("/decl.v1.dta"));
}

TEST_F(SetupJob, ModeAllTakesEveryPage)
{
    // The line asks for pages 4 to 7, but mode A replaces that range with 1 to 9999. That range is
    // over fifty pages, so the job waits for the user.
    writeJob("2 A 32 36 4 7  1 0 0 0  P " + path());
    ASSERT_TRUE(pr56::setupjob(program, {}));
    EXPECT_EQ(pr56::job.first, 1);
    EXPECT_EQ(pr56::job.last, 9999);
    EXPECT_TRUE(pr56::waitsforuser(pr56::job));
}

// Each refused job gives exactly one message in the print program's caption. Employer-file
// problems and parameter problems carry different texts. Afterwards no file has been made or
// changed.
TEST_F(SetupJob, RefusedJobsSayWhyAndWriteNothing)
{
    struct Case { const char *name; QByteArray line; const char *says; };
    const QByteArray missing = big5::encode(decl.path(QStringLiteral("none.cmp")));
    // A 100-byte file, too short to be an employer file, used for the truncated case.
    ASSERT_TRUE(writeFile(decl.path(QStringLiteral("short.cmp")), QByteArray(100, 'x')));
    const QByteArray truncated = big5::encode(decl.path(QStringLiteral("short.cmp")));
    const Case cases[] = {
        {"missing employer file", "0 - -- -- 1 1  1 0 0 0  P " + missing, "找不到公司檔案"},
        {"truncated employer file", "0 - -- -- 1 1  1 0 0 0  P " + truncated, "找不到公司檔案"},
        {"employer path is a folder", "0 - -- -- 1 1  1 0 0 0  P " + big5::encode(decl.dir.path()),
         "找不到公司檔案"},
        {"no path", "0 - -- -- 1 1  1 0 0 0  P", "Parametros"},
        {"kind 7", "7 - 32 -- 1 1  1 0 0 0  P " + path(), "Parametros"},
        {"range backwards", "1 - 32 -- 5 3  1 0 0 0  P " + path(), "Parametros"},
        {"copies 100", "1 - 32 -- 1 3  100 0 0 0  P " + path(), "Parametros"},
        {"offset beyond the margins", "1 - 32 -- 1 3  1 0 25 0  P " + path(), "Parametros"},
        {"no article", "1 T -- -- 1 1 1 0 0 0 P " + path(), "Parametros"},
        {"noise", QByteArray("\x01\xff\xfe garbage \x80\x81"), "Parametros"},
    };
    for (const Case &c : cases) {
        // The messages are cleared so that the count of one applies to each case alone.
        messages.messages.clear();
        writeJob(c.line);
        EXPECT_FALSE(pr56::setupjob(program, {})) << c.name;
        EXPECT_FALSE(pr56::jobready) << c.name;
        ASSERT_EQ(messages.messages.size(), 1) << c.name;
        EXPECT_TRUE(messages.last().text.contains(QString::fromUtf8(c.says))) << c.name;
        EXPECT_EQ(messages.last().caption, QStringLiteral("列印程序")) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(decl.path(QStringLiteral("none.cmp"))));
    EXPECT_EQ(readFile(decl.path(QStringLiteral("short.cmp"))), QByteArray(100, 'x'));
    // Only the employer file, short.cmp and the job file remain, so the refused jobs did not
    // create none.cmp or anything else.
    EXPECT_EQ(QDir(decl.dir.path()).entryList(QDir::Files).size(), 3); // cmp, short, job file
}

TEST(PrintProgramTexts, DescriptionOfAListJob)
{
    // Kind 1 with 32 and V gives a preview of the article 32 list. A range of 1 to 3 is described
    // as 3 pages.
    PrintJob j = printjob::parseline("1 - 32 -- 1 3  1 0 0 0  V C:\\DECL\\EMPLOYER.cmp");
    EXPECT_EQ(pr56::announceChinese(j, true, false),
              QStringLiteral("預覽32條例的僱員或散工名表\r\n列印範圍：由第1頁至第3頁（共3頁）"));
    EXPECT_EQ(pr56::announcePortuguese(j, true, false),
              QStringLiteral("PREVISAO DA ARTIGO 32 DA RELACAO DOS EMPREGADOS\r\n"
                             "Area a impressao:Da pagina 1 a 3 (total 3 de paginas)"));
    // With preview and art32 turned off, and the flags passed as false and true, the heading
    // becomes a print of the article 36 statement.
    j.preview = false;
    j.art32 = false;
    EXPECT_EQ(pr56::announceChinese(j, false, true).section(QLatin1Char('\r'), 0, 0),
              QStringLiteral("列印36條例的不屬課稅收益明細表"));
    EXPECT_TRUE(pr56::announcePortuguese(j, false, true)
                    .startsWith(QLatin1String("IMPRESSAO DA ARTIGO 36 DA DISCRIMINACAO DA MATERIA NAO COLECTAVEL")));
}

// Fifty pages is the last count that runs straight away; fifty-one waits for the user.
TEST(PrintProgramTexts, FiftyPagesRunAtOnceFiftyOneWait)
{
    PrintJob j;
    j.first = 1;
    j.last = 50;
    EXPECT_FALSE(pr56::waitsforuser(j));
    j.last = 51;
    EXPECT_TRUE(pr56::waitsforuser(j));
}

// A job file or an employer file that the system could not look at or read
// is neither missing nor a reason to print: the job is refused with the
// system's error, and nothing is made or changed.
TEST_F(SetupJob, FilesThatCannotBeLookedAtAreToldNotTakenForMissing)
{
    const QByteArray line = printjob::buildline('1', true, false, 1, 3, true, 0, 0, true, false, path());
    // The command line is prepared too, to show it is ignored while the job file exists but cannot
    // be looked at.
    const QStringList words = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    writeJob(line);
    const QByteArray employer = readFile(decl.cmp);
    struct Case
    {
        const char *what;
        QString failing;   // the file whose look fails
        bool readFails;    // its read fails instead
        const char *says;
    };
    const Case cases[] = {
        {"job file", pr56::jobfilename(program), false, "讀取列印參數檔失效"},
        {"employer file", decl.cmp, false, "(EIO)"},
        {"employer file's read", decl.cmp, true, "(EIO)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.messages.clear();
        // The failing look is scoped to one iteration, so it ends before the next case starts.
        std::optional<FailingLook> look;
        if (!c.readFails)
            look.emplace(platform::LookCall::Look, c.failing, EIO);
        else
            platform::setReadHook([&](const QString &p) -> std::optional<platform::ReadOutcome> {
                if (QFileInfo(p) == QFileInfo(c.failing))
                    return platform::ReadOutcome::Unreadable;
                return std::nullopt;
            });
        // The command line is there too: it stands in for a missing job
        // file only.
        EXPECT_FALSE(pr56::setupjob(program, words));
        // The hook is cleared before the checks, so a failed ASSERT cannot leave it in place for
        // later tests.
        platform::setReadHook({});
        EXPECT_FALSE(pr56::jobready);
        ASSERT_EQ(messages.messages.size(), 1);
        EXPECT_TRUE(messages.last().text.contains(QString::fromUtf8(c.says))) << messages.last().text.toStdString();
        EXPECT_FALSE(messages.last().text.contains(QStringLiteral("找不到公司檔案")));
        EXPECT_EQ(readFile(decl.cmp), employer);
    }
    // With every failure removed, the same job file is accepted.
    EXPECT_TRUE(pr56::setupjob(program, {}));
}

// An employer file copied from a medium that keeps names in upper case
// ("DECL.CMP") is found through its folder's listing. A listing that fails
// (once, or in a folder its user may enter but not list) is told with the
// system's reason, never as a missing employer file, and nothing is made.
TEST_F(SetupJob, AnEmployerFileWhoseFolderCouldNotBeListedIsToldNotTakenForMissing)
{
    // With the name now in upper case, the lower-case path in the job line matches only through
    // the folder's listing.
    ASSERT_TRUE(QFile::rename(decl.cmp, decl.path(QStringLiteral("DECL.CMP"))));
    const QString folder = QFileInfo(decl.cmp).path();
    writeJob(printjob::buildline('1', true, false, 1, 3, true, 0, 0, true, false, path()));
    // This snapshot of the folder lets each case prove that nothing was added, removed or renamed.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    bool skipped = false;
    for (const UnlistedCase &c : unlistedCases) {
        SCOPED_TRACE(c.what);
        messages.messages.clear();
        bool ready = false;
        {
            // Write and enter rights without read rights: the folder can be entered but not
            // listed.
            UnlistedFolder unlisted(c, folder, QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            // Where the permissions cannot take effect, as for root, the case is skipped and this
            // is recorded for the end.
            if (!unlisted.ready()) {
                skipped = true;
                continue;
            }
            ASSERT_TRUE(unlisted.arm());
            ready = pr56::setupjob(program, {});
            // The folder is restored before any check, so a failed ASSERT cannot leave it
            // unlistable.
            ASSERT_TRUE(unlisted.restore());
        }
        EXPECT_FALSE(ready);
        EXPECT_FALSE(pr56::jobready);
        ASSERT_EQ(messages.messages.size(), 1);
        // The message carries the system's reason for the folder, built the same way as the
        // program builds it.
        EXPECT_TRUE(messages.last().text.contains(platform::unreadabletext(folder, c.error)))
            << messages.last().text.toStdString();
        EXPECT_FALSE(messages.last().text.contains(QStringLiteral("找不到公司檔案")));
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
    // Once the folder answers, the job is read from the file found.
    messages.messages.clear();
    // Once the listing works, DECL.CMP is found and the job is read without any message.
    EXPECT_TRUE(pr56::setupjob(program, {}));
    EXPECT_TRUE(messages.empty());
    // The skip is reported only after the remaining cases have run, so their results still count.
    if (skipped)
        GTEST_SKIP() << "root cannot give up its permission override here: the unlistable folder's case did not run";
}
