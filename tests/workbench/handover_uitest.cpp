// The whole road of print jobs: the report selection window, shown modally,
// writes each job and starts the real print program (a copy beside a
// declaration in a temporary folder), which prints it to a PDF file and ends
// with status 0. (Its refusals show their message in its own window and wait for
// the user; the report window's side of them runs against a fake program.)
// Two copies of the declaration program printing at the same moment through
// the one job file each print their own declaration.
#include "workbench/ureport.h"

#include "../printing/pdfcheck.h"
#include "../printing/printfixture.h"
#include "msgrecorder.h"
#include "othercopy.h"
#include "whenmodal.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace r56;
using namespace r56::test;

namespace {

class Handover : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/printr5r6");
        if (!QFile::exists(built))
            GTEST_SKIP() << "printr5r6 not built";
        ASSERT_TRUE(decl.writeEmployer());
        ASSERT_TRUE(decl.writeWorkers({{32, "12345678", "陳大文", "CHAN", Currency::fromUnits(1234),
                                        "X", Currency(), Currency::fromUnits(12), ""}}));
        savedStart = startdir;
        progdir = decl.openWithPrintProgram(built);
        ASSERT_FALSE(progdir.isEmpty());
        pdf = pdfPath(decl.dir.path(), QStringLiteral("handover.pdf"));
        QFile::remove(pdf);
        qputenv("R56_PRINT_PDF", pdf.toLocal8Bit());
        qputenv("R56_CLOCK", "2024-01-31 08:00:00");
    }
    void TearDown() override
    {
        qunsetenv("R56_PRINT_PDF");
        qunsetenv("R56_CLOCK");
        startdir = savedStart;
        cmpfile = TCmpFile{};
    }

    Declaration decl;
    QString progdir;
    QString savedStart;
    QString pdf;
    MessageRecorder messages;
};

} // namespace

// Shown modally as the main window shows it: the summary printed, then the
// nominal list previewed, one after the other by the real print program;
// after each the window is there again, its controls usable.
TEST_F(Handover, TwoJobsInARowWithTheWindowShown)
{
    Tfreport f;
    f.setProgramDir(progdir);
    f.listpages32 = 1;
    f.setpageranges();
    QStringList lost;
    QString summary;
    r56::test::whenModal(&f, [&] {
        f.ck_summ->setChecked(true);
        f.ck_summClick();
        f.dbtviewClick(false);
        EXPECT_EQ(f.lastRun().status, 0);
        summary = pdfLayoutText(pdf);
        if (!f.isVisible() || !f.dbtview->isEnabled() || !f.dbtprint->isEnabled())
            lost << QStringLiteral("the summary");
        QFile::remove(pdf);
        f.ck_r56->setChecked(true);
        f.ck_summClick();
        f.dbtviewClick(true);
        EXPECT_EQ(f.lastRun().status, 0);
        if (!f.isVisible() || !f.dbtview->isEnabled() || !f.dbtprint->isEnabled() || !f.art32->isEnabled())
            lost << QStringLiteral("the list");
        f.btexitClick();
    });
    EXPECT_EQ(f.showModal(), 1);
    EXPECT_TRUE(lost.isEmpty()) << "the window was lost after " << lost.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(summary.contains(QStringLiteral("1,234.00")));
    EXPECT_TRUE(summary.contains(QStringLiteral("31/01/2024")));
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_TRUE(pdfLayoutText(pdf).contains(QStringLiteral("CHAN")));
}

// Two copies of the declaration program that share the programs' folder (two
// users of one installation) print their own declarations at the same
// moment, again and again: each print holds its own employer's, never the
// other's.
TEST_F(Handover, TwoCopiesPrintingAtOnceEachPrintTheirOwn)
{
    Declaration other;
    ASSERT_TRUE(other.writeEmployer(2023, "5098765B"));
    ASSERT_TRUE(other.writeWorkers({{32, "87654321", "李小明", "LEI", Currency::fromUnits(5678), "X", Currency(),
                                     Currency::fromUnits(56), ""}}));
    const QString cmps[2] = {decl.cmp, other.cmp};
    const QString ids[2] = {QStringLiteral("5012345A"), QStringLiteral("5098765B")};
    OtherCopy copies[2];
    for (int c = 0; c < 2; ++c)
        ASSERT_TRUE(copies[c].start(QStringLiteral("PrintingCopy.*"), {{QStringLiteral("R56_COPY_DECLARATION"), cmps[c]},
                                                                      {QStringLiteral("R56_COPY_PROGRAMS"), progdir}}))
            << copies[c].said().toStdString();
    QStringList wrong;
    for (int round = 0; round < 20; ++round) {
        QString pdfs[2];
        for (int c = 0; c < 2; ++c) {
            pdfs[c] = pdfPath(decl.dir.path(), QStringLiteral("copy%1-%2.pdf").arg(c).arg(round));
            copies[c].ask(QFile::encodeName(pdfs[c]));
        }
        for (int c = 0; c < 2; ++c) {
            const QByteArray said = copies[c].answer();
            const QString text = QFileInfo::exists(pdfs[c]) ? pdfLayoutText(pdfs[c]) : QString();
            const QString which = QStringLiteral("round %1, copy of %2: ").arg(round).arg(ids[c]);
            if (!said.startsWith("0 ") && said != "0")
                wrong << which + QStringLiteral("print program status and messages ") + QString::fromUtf8(said);
            else if (!text.contains(ids[c]) || text.contains(ids[1 - c]))
                wrong << which + QStringLiteral("printed ") + (text.contains(ids[1 - c]) ? ids[1 - c] : QStringLiteral("nothing"));
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

// A copy of the declaration program for the test above: prints the summary of
// its declaration (R56_COPY_DECLARATION) with the print program of
// R56_COPY_PROGRAMS to each PDF file named on its input, and answers with the
// print program's exit status and the messages it was shown.
TEST(PrintingCopy, PrintsEachJobItIsGiven)
{
    if (!isOtherCopy("R56_COPY_DECLARATION"))
        GTEST_SKIP() << "a copy that the test of two copies printing at once starts; nothing to do on its own";
    MessageRecorder messages;
    const QString cmp = qEnvironmentVariable("R56_COPY_DECLARATION");
    startdir = QFileInfo(cmp).absolutePath();
    cmpname = cmp;
    ASSERT_TRUE(readcmp(cmpfile));
    Tfreport f;
    f.setProgramDir(qEnvironmentVariable("R56_COPY_PROGRAMS"));
    f.listpages32 = 1;
    f.setpageranges();
    f.ck_summ->setChecked(true);
    f.ck_summClick();
    answerEachLine([&](const QByteArray &pdf) {
        qputenv("R56_PRINT_PDF", pdf);
        messages.messages.clear();
        f.dbtviewClick(false);
        QByteArray said = QByteArray::number(f.lastRun().status);
        for (const RecordedMessage &m : messages.messages)
            said += " | " + m.text.toUtf8();
        return said;
    });
}
