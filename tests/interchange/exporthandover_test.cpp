// Two copies of the declaration program that share the start folder, each
// exporting its own declaration at the same moment: every target folder
// gets the files of the copy that exported to it, never the other's.
#include "interchange/exportflow.h"

#include "interchange/exchange.h"
#include "platform/localpath.h"
#include "shared/big5.h"
#include "shared/pubvar.h"
#include "shared/r5r6data.h"

#include "msgrecorder.h"
#include "othercopy.h"
#include "tempdir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace r56;
using namespace r56::test;

namespace {

// The company file's first line: the employer number as exported.
QByteArray exportedEmployer(const QString &folder)
{
    return readFile(folder + QStringLiteral("/CADA0112.txt")).split('\r').value(0);
}

} // namespace

TEST(ExportHandover, TwoCopiesExportingAtOnceEachExportTheirOwn)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString start = root.filePath(QStringLiteral("start"));
    ASSERT_TRUE(QDir().mkpath(start));
    const QByteArray ids[2] = {"5012345A", "5098765B"};
    OtherCopy copies[2];
    for (int c = 0; c < 2; ++c) {
        const QString own = root.filePath(QString::fromLatin1(ids[c]));
        ASSERT_TRUE(QDir().mkpath(own));
        ASSERT_TRUE(copies[c].start(QStringLiteral("ExportingCopy.*"),
                                    {{QStringLiteral("R56_COPY_EMPLOYER"), QString::fromLatin1(ids[c])},
                                     {QStringLiteral("R56_COPY_DECLARATION"), own + QStringLiteral("/emp.cmp")},
                                     {QStringLiteral("R56_COPY_START"), start}}))
            << copies[c].said().toStdString();
    }
    QStringList wrong;
    for (int round = 0; round < 20; ++round) {
        QString targets[2];
        for (int c = 0; c < 2; ++c) {
            targets[c] = root.filePath(QStringLiteral("disk%1-%2").arg(c).arg(round));
            ASSERT_TRUE(QDir().mkpath(targets[c]));
            copies[c].ask(QFile::encodeName(targets[c]));
        }
        for (int c = 0; c < 2; ++c) {
            const QByteArray said = copies[c].answer();
            const QString which = QStringLiteral("round %1, copy of %2: ").arg(round).arg(QLatin1String(ids[c]));
            const QByteArray got = exportedEmployer(targets[c]);
            const QByteArray list = readFile(targets[c] + QStringLiteral("/R56_0112.txt"));
            if (!said.startsWith("exported"))
                wrong << which + QString::fromUtf8(said);
            else if (got != ids[c] || !list.startsWith(ids[c]))
                wrong << which + QStringLiteral("the diskette holds ") + QString::fromLatin1(got + " / " + list.left(8));
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

// A copy of the declaration program for the test above: its declaration of
// employer R56_COPY_EMPLOYER (one worker, saved at R56_COPY_DECLARATION),
// exported through the start folder R56_COPY_START to each folder named on
// its input; it answers "exported" or the messages it was shown.
TEST(ExportingCopy, ExportsEachTimeItIsAsked)
{
    if (!isOtherCopy("R56_COPY_DECLARATION"))
        GTEST_SKIP() << "a copy that the test of two copies exporting at once starts; nothing to do on its own";
    MessageRecorder messages;
    const QByteArray id = qgetenv("R56_COPY_EMPLOYER");
    startdir = qEnvironmentVariable("R56_COPY_START");
    cmpname = qEnvironmentVariable("R56_COPY_DECLARATION");
    cmpfile = TCmpFile{};
    cmpfile.firsthalf = 1;
    CmpBlock &b = cmpfile.block;
    b.setCompid(id);
    b.setEano(2010);
    b.setPeriodpair("01120000");
    b.setCompchnm(b5("東灣公司"));
    b.setCompname("Companhia " + id);
    b.setComptele("28000000");
    ASSERT_TRUE(writecmp(cmpfile));
    MemTable &t = dm56.staff;
    t.emptyTable();
    t.setIndexFieldNames(QStringLiteral("art;nmp"));
    dm56.sub.setIndexFieldNames(QStringLiteral("cntb"));
    t.append();
    t.setInteger(staffcol::art, 32);
    t.setString(staffcol::emptype, " ");
    t.setString(staffcol::cntb, id.right(8));
    t.setString(staffcol::nmc, b5("陳大文"));
    t.setString(staffcol::nmp, "CHAN " + id);
    t.setCurrency(staffcol::rend, Currency::fromUnits(1000));
    t.setString(staffcol::rexp, " ");
    t.setCurrency(staffcol::sub1, Currency());
    t.setCurrency(staffcol::rimp, Currency());
    t.setString(staffcol::leavedate, "");
    t.setInteger(staffcol::level, 4);
    t.post();
    answerEachLine([&](const QByteArray &target) {
        messages.messages.clear();
        ExportFlow flow;
        bool done = flow.writeexportfiles()
            && flow.btexportClick(platform::LocalPath(QFile::decodeName(target))) == ExportFlow::Outcome::Close
            && !flow.aborted();
        QByteArray said = done ? "exported" : "not exported";
        for (const RecordedMessage &m : messages.messages)
            said += " | " + m.text.toUtf8();
        return said;
    });
}
