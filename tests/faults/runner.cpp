// The operations of the fault lane, run in a process of their own with the
// interposer preloaded: each sets itself up from the run's folder (the
// interposer not yet armed), arms the interposer, does what the user's
// command does, disarms it and writes what the user saw into the report
// file: whether the operation said it succeeded, what it produced (for the
// operations that only read) and every message.
#include "runner.h"

#include "interchange/checkflow.h"
#include "interchange/exchange.h"
#include "interchange/exportflow.h"
#include "interchange/importflow.h"
#include "platform/fileset.h"
#include "platform/localpath.h"
#include "printing/formprint.h"
#include "printing/pr56job.h"
#include "printing/u_pr56_main.h"
#include "shared/anexocat.h"
#include "shared/big5.h"
#include "shared/printjob.h"
#include "shared/pubvar.h"
#include "shared/r5r6data.h"
#include "shared/tablenames.h"
#include "workbench/main.h"
#include "workbench/mainflow.h"
#include "components/curredit.h"
#include "components/kitctrls.h"
#include "workbench/ur5r6form.h"

#include "entryform.h"
#include "msgrecorder.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextStream>

#include <dlfcn.h>

namespace r56::faults {

namespace {

void arm(bool on)
{
    using ArmFn = void (*)(int);
    static const auto fn = reinterpret_cast<ArmFn>(dlsym(RTLD_DEFAULT, "r56_faults_arm"));
    if (fn)
        fn(on ? 1 : 0);
}

struct Result
{
    bool ok = false;
    QByteArray detail;
};

} // namespace

bool opendeclaration(const QString &cmp)
{
    const platform::LocalPath file(cmp);
    platform::Recovery met;
    if (!platform::recoverfolder(file.folderPath(), {}, &met)) {
        showmsgw(mainflow::openDialogTitle(), unsettledtext(file.folder().given(), met), mkContinue);
        return false;
    }
    setcmpname(file);
    const TableNames names = tableNames(cmppath());
    dtaname = names.dta;
    axcname = names.axc;
    axaname = names.axa;
    if (!readcmp(cmpfile)) {
        showmsgw(mainflow::openDialogTitle(), mainflow::openFailedText(), mkContinue);
        return false;
    }
    cmpfile.firsthalf = 1;
    if (!dm56.loadstaff(dtaname))
        return false;
    if (cmpfile.block.compid().isEmpty()) {
        showmsgw(mainflow::openDialogTitle(), mainflow::openFailedText(), mkContinue);
        return false;
    }
    return dm56.loadsub(axaname, false) || !dm56.lastLoadFailed();
}

void changeFirstWorker()
{
    MemTable &staff = dm56.staff;
    staff.first();
    staff.edit();
    staff.setCurrency(staffcol::rend, staff.asCurrency(staffcol::rend) + Currency::fromUnits(100));
    staff.post();
}

namespace {

QByteArray tableDump(MemTable &t)
{
    QByteArray out = QByteArray::number(t.recordCount()) + " rows\n";
    for (t.first(); !t.eof(); t.next()) {
        for (int c = 0; c < t.fieldCount(); ++c) {
            const MemValue v = t.value(c);
            out += (v.kind() == MemValue::Bytes ? v.toBytes() : QByteArray::number(v.toDouble(), 'f', 4)) + '|';
        }
        out += '\n';
    }
    return out;
}

// The declaration program's open: its main window, the file chosen in its
// open dialog.
Result runOpen(const QString &root, test::MessageRecorder &messages)
{
    startdir = root + QStringLiteral("/start");
    Tfmain win;
    win.setFileChooser([&](const Tfmain::OpenRequest &) -> std::optional<QString> {
        return root + QStringLiteral("/decl/5012345A.cmp");
    });
    // What the window said at its start (no code tables in this folder) is
    // no part of the open.
    messages.messages.clear();
    arm(true);
    win.btopenClick();
    arm(false);
    return {cmpopened && !cmpfile.block.compid().isEmpty(),
            cmpfile.block.compid() + '\n' + tableDump(dm56.staff) + tableDump(dm56.sub)};
}

} // namespace

QList<QByteArray> itemCodes()
{
    const anexocat::Catalogue cat =
        anexocat::load(qEnvironmentVariable("R56_SOURCE_DIR") + QStringLiteral("/data/r56axa2.inf"));
    return cat.codes();
}

namespace {

Result runImportRead(const QString &root)
{
    importflow::ImportFlow flow;
    flow.setItemCodes(itemCodes());
    bool old = false;
    flow.setOldLayoutFlag(&old);
    arm(true);
    const bool ok = flow.read(platform::LocalPath(root + QStringLiteral("/disk/R56_0112.txt")))
        == importflow::ImportFlow::ReadResult::Imported;
    arm(false);
    return {ok, flow.impblock().compid() + '\n' + flow.impblock().compchnm() + '\n' + flow.impblock().compname()
                    + '\n' + tableDump(dm56.staff) + tableDump(dm56.sub)};
}

Result runImportSave(const QString &root)
{
    importflow::ImportFlow flow;
    flow.setItemCodes(itemCodes());
    bool old = false;
    flow.setOldLayoutFlag(&old);
    if (flow.read(platform::LocalPath(root + QStringLiteral("/disk/R56_0112.txt")))
            != importflow::ImportFlow::ReadResult::Imported
        || !flow.confirmannex())
        return {false, "the import read nothing"};
    arm(true);
    const bool ok = flow.save(platform::LocalPath(root + QStringLiteral("/decl/5012345A.cmp")))
        == importflow::ImportFlow::SaveResult::Saved;
    arm(false);
    return {ok, {}};
}

// The export of the declaration in decl/, its files written into start/,
// then copied onto `target`; an earlier export's files are replaced.
Result runExport(const QString &root, const QString &target, bool roomForOne, const test::MessageRecorder &messages)
{
    startdir = root + QStringLiteral("/start");
    if (!opendeclaration(root + QStringLiteral("/decl/5012345A.cmp")))
        return {false, "the declaration did not open"};
    ExportFlow flow;
    flow.setOverwriteAsk([](ExportTargets &) { return int(answer::No); });
    arm(true);
    bool ok = flow.writeexportfiles();
    if (ok) {
        if (roomForOne) {
            // Room for the new set once the earlier one is off the diskette,
            // not for both.
            arm(false);
            qputenv("R56_DRIVE_FREE", QByteArray::number(flow.totalsize() - 1));
            arm(true);
        }
        flow.btexportClick(platform::LocalPath(target));
    }
    arm(false);
    // Done is what the user was told.
    return {ok && messages.anyTextContains(QStringLiteral("資料匯出完畢")), {}};
}

Result runCheck(const QString &root)
{
    checkflow::Options options;
    options.itemcodes = itemCodes();
    options.today = 45000;
    options.namebox = false;
    checkflow::Checker checker(dm56, cmpfile, options);
    arm(true);
    const checkflow::Outcome out = checker.check(platform::LocalPath(root + QStringLiteral("/disk/R56_0112.txt")));
    arm(false);
    return {out.end == checkflow::End::Completed, checker.report().plainLines().join(QLatin1Char('\n')).toUtf8()};
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A click with the mouse, which moves the focus as a real one does.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    settle();
}

void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    if (QWidget *w = QApplication::focusWidget())
        QTest::keyClick(w, Qt::Key(key), mods);
    settle();
}

// The data-entry window as the main window's update step opens it; the user
// types the first row's earnings anew, then presses its save button.
Result runEntrySave(const QString &root)
{
    if (!opendeclaration(root + QStringLiteral("/decl/5012345A.cmp")))
        return {false, "the declaration did not open"};
    Tr5r6f f;
    test::openAsUpdated(f);
    settle();
    click(f.xttl(1));
    press(Qt::Key_End);
    press(Qt::Key_Home, Qt::ShiftModifier);
    if (QWidget *w = QApplication::focusWidget())
        QTest::keyClicks(w, QStringLiteral("12345"));
    press(Qt::Key_Tab);
    if (!f.modified)
        return {false, "the typed earnings were not taken"};
    arm(true);
    click(f.btsave);
    arm(false);
    return {!f.modified, {}};
}

// The print program started by the declaration program with a job for
// report `kind` of the declaration in decl/ (for the list: article 32's
// first page).
Result runPrint(const QString &root, char kind)
{
    const bool list = kind == '1';
    const QByteArray line = printjob::buildline(kind, list, false, 1, 1, true, 0, 0, false, false,
                                                big5::encode(root + QStringLiteral("/decl/5012345A.cmp")));
    QFile job(pr56::jobfilename(root + QStringLiteral("/decl/printr5r6")));
    if (!job.open(QIODevice::WriteOnly) || job.write(line + "\r\n") != line.size() + 2)
        return {false, "the job file could not be written"};
    job.close();
    Tfkbvprint w;
    arm(true);
    w.setupjob(root + QStringLiteral("/decl/printr5r6"), {});
    w.announcejob();
    arm(false);
    // Success is what the program tells the declaration program; the lane
    // compares what was printed with the clean run's.
    return {w.exitStatus() == 0, {}};
}

} // namespace

int runOperation(int argc, char **argv)
{
    // An operation in a folder that cannot be listed is the operation; the
    // interposer refuses the listings.
    QByteArray op = qgetenv("R56_FAULT_OP");
    if (op.endsWith("-unlisted"))
        op.chop(int(qstrlen("-unlisted")));
    const QString root = qEnvironmentVariable("R56_FAULT_ROOT");
    std::unique_ptr<QCoreApplication> app;
    if (op.startsWith("print") || op.startsWith("open") || op == "entry-save") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    test::MessageRecorder messages;
    Result r;
    if (op == "open" || op == "open-after-kill")
        r = runOpen(root, messages);
    else if (op == "import-read")
        r = runImportRead(root);
    else if (op == "import-save")
        r = runImportSave(root);
    else if (op == "export-folder")
        r = runExport(root, root + QStringLiteral("/target"), false, messages);
    else if (op == "export-diskette")
        r = runExport(root, QStringLiteral("A:\\"), true, messages);
    else if (op == "check")
        r = runCheck(root);
    else if (op == "entry-save")
        r = runEntrySave(root);
    else if (op == "print-summary")
        r = runPrint(root, '0');
    else if (op == "print-list")
        r = runPrint(root, '1');
    else
        return 3;

    // The run's own folder named alike in every run.
    r.detail.replace(root.toUtf8(), "<run>");
    r.detail.replace(QDir::toNativeSeparators(root).toUtf8(), "<run>");
    QFile out(qEnvironmentVariable("R56_FAULT_REPORT"));
    if (!out.open(QIODevice::WriteOnly))
        return 4;
    out.write(r.ok ? "ok\n" : "failed\n");
    out.write("detail " + r.detail.toBase64() + '\n');
    for (const auto &m : messages.messages)
        out.write("message " + m.caption.toUtf8().toBase64() + ' ' + m.text.toUtf8().toBase64() + '\n');
    out.close();
    return 0;
}

} // namespace r56::faults
