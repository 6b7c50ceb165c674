// The import window driven through its controls, offscreen.
#include "interchange/import.h"

#include "components/kitctrls.h"
#include "components/tooledit.h"
#include "envvar.h"
#include "filedialog.h"
#include "msgrecorder.h"
#include "shared/pubvar.h"
#include "shared/r5r6data.h"
#include "tempdir.h"
#include "whenmodal.h"
#include "shared/anexocat.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace r56;

namespace {

// Tests that drive the import window (Tfimport) through its buttons, edits, keys and mouse events,
// each test on a fresh fixture. SetUp copies three sample files into a temporary folder and loads
// item codes from the annex catalogue. It also points the global start directory at that folder
// and replaces the save dialog with a hook. The hook records the name the window proposes in
// `proposed` and answers with `chosen`, cancelling when `chosen` is empty. The window's messages
// are read back from `msgs`, which the tests also use to preset answers. TearDown puts back the
// hook and start directory and empties the staff and sub tables and `cmpfile`, so no global state
// carries into the next test.
class ImportWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp ends this test before its body runs.
        ASSERT_TRUE(dir.isValid());
        src = qEnvironmentVariable("R56_SOURCE_DIR");
        // CTest's environment list of the widget tests may not carry it.
        if (src.isEmpty())
            src = QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../.."));
        // A wrong source root fails here with a clear check, rather than later as a failed copy.
        ASSERT_TRUE(QFileInfo(src + "/data/sample/R56_0112.txt").isFile());
        // The tests delete or rewrite these copies, so the samples in the source tree stay
        // untouched.
        for (const char *n : {"CADA0112.txt", "R56_0112.txt", "R56A0112.txt"})
            ASSERT_TRUE(QFile::copy(src + "/data/sample/" + n, dir.filePath(n)));
        codes = anexocat::load(src + "/data/r56axa2.inf").codes();
        // The global start directory is saved here and restored in TearDown.
        savedStart = startdir;
        startdir = dir.path();
        // Clears any company block a previous test left in the global file.
        cmpfile = TCmpFile{};
        // Returning false acts as a cancelled dialog. `proposed` keeps the window's suggested name
        // in either case.
        Tfimport::setSaveDialogHook([this](Tfimport &, QString &name) {
            proposed = name;
            if (chosen.isEmpty())
                return false;
            name = chosen;
            return true;
        });
    }
    void TearDown() override
    {
        // With no hook the window uses its real dialog, which the save-dialog test relies on.
        Tfimport::setSaveDialogHook({});
        startdir = savedStart;
        // Reads fill these global tables, so they are emptied for the next test.
        dm56.staff.emptyTable();
        dm56.sub.emptyTable();
        cmpfile = TCmpFile{};
    }

    QTemporaryDir dir;
    QString src;
    QList<QByteArray> codes;
    QString savedStart;
    // Stays empty when the save never reaches the dialog, which DecliningUnequalSumsClosesWithNo
    // checks.
    QString proposed;
    // Empty means the hooked dialog is cancelled.
    QString chosen;
    test::MessageRecorder msgs;
};

} // namespace

TEST_F(ImportWindow, StartsWithOnlyReadAndExit)
{
    Tfimport f;
    EXPECT_EQ(f.caption(), QStringLiteral("匯入資料 ( Importacao de Dados )"));
    // The list file's default name points at drive A.
    EXPECT_EQ(f.edtxt->text(), QStringLiteral("A:\\R56_0000.TXT"));
    EXPECT_EQ(f.edusrfile->text(), QStringLiteral("R56_0112.TXT"));
    EXPECT_TRUE(f.btread->isEnabled());
    EXPECT_TRUE(f.btexit->isEnabled());
    EXPECT_FALSE(f.btsave->isEnabled());
    EXPECT_FALSE(f.btclear->isEnabled());
    EXPECT_FALSE(f.edusrfile->isEnabled());
    EXPECT_FALSE(f.lb_usr_data_c->isEnabled());

    // The box (or a click on its label) switches the own-file edit.
    emit f.lbusrfile->clicked();
    EXPECT_TRUE(f.ck_usr_data->isChecked());
    EXPECT_TRUE(f.edusrfile->isEnabled());
    EXPECT_TRUE(f.lb_usr_data_p->isEnabled());
    // A second click unticks the box and disables the edit again.
    f.ck_usr_data->click();
    EXPECT_FALSE(f.edusrfile->isEnabled());
}

// The file button opens where the edit's name points: on drive A, which is
// the removable disk (here R56_DRIVE_A), as the window starts; in a folder
// typed into the edit; in the start directory when the drive holds no disk.
TEST_F(ImportWindow, TheFileButtonOpensOnDriveA)
{
    const QString disk = dir.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    const QString typed = dir.filePath(QStringLiteral("mine"));
    ASSERT_TRUE(QDir().mkpath(typed));
    QString openedIn, openedOn;
    // Returning false means no file is chosen. The previous hook is kept and restored at the end
    // of the test.
    const auto old = TFilenameEdit::setDialogHook([&](TFilenameEdit &e, QString &name) {
        openedIn = QDir::cleanPath(e.initialDir());
        openedOn = QDir::cleanPath(name);
        return false;
    });
    // A non-empty `drive` sets R56_DRIVE_A to the disk folder. `folder` is the expected starting
    // folder. `name` is the expected file, and an empty `name` skips that check.
    struct Case { const char *drive; QString text; QString folder; QString name; };
    const Case cases[] = {
        {"disk", QStringLiteral("A:\\R56_0000.TXT"), disk, disk + QStringLiteral("/R56_0000.TXT")},
        {"disk", typed + QStringLiteral("/R56_0112.TXT"), typed, typed + QStringLiteral("/R56_0112.TXT")},
        {"", QStringLiteral("A:\\R56_0000.TXT"), dir.path(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Set before each window is built, so every case sees its own drive.
        qputenv("R56_DRIVE_A", c.drive[0] ? disk.toLocal8Bit() : QByteArray());
        Tfimport f;
        f.edtxt->setText(c.text);
        // Cleared so a value left from the previous case cannot pass this one.
        openedIn.clear();
        f.edtxt->button()->click();
        EXPECT_EQ(openedIn.toStdString(), QDir::cleanPath(c.folder).toStdString());
        if (!c.name.isEmpty()) {
            EXPECT_EQ(openedOn.toStdString(), c.name.toStdString());
        }
        EXPECT_EQ(f.edtxt->text(), c.text) << "no file chosen: the edit keeps its text";
    }
    // Unset so later tests see no drive A.
    qunsetenv("R56_DRIVE_A");
    TFilenameEdit::setDialogHook(old);
}

TEST_F(ImportWindow, ReadThenSaveClosesWithOk)
{
    Tfimport f;
    // A read needs the item codes before it starts.
    f.flow().setItemCodes(codes);
    f.edtxt->setText(dir.filePath("R56_0112.txt"));
    f.btread->click();
    // Any recorded message means the read failed, and its text is shown.
    ASSERT_TRUE(msgs.empty()) << msgs.last().text.toStdString();
    EXPECT_TRUE(f.btsave->isEnabled());
    EXPECT_TRUE(f.btclear->isEnabled());
    // While read data is pending, only save or clear can move the window on.
    EXPECT_FALSE(f.btread->isEnabled());
    EXPECT_FALSE(f.btexit->isEnabled());
    EXPECT_FALSE(f.ck_usr_data->isEnabled());
    EXPECT_TRUE(f.mo->toPlainText().contains(QStringLiteral("5012345A")));
    EXPECT_TRUE(f.mo->toPlainText().contains(QStringLiteral("-- 總人數25")));
    EXPECT_EQ(f.pb->value(), 100);

    // Cancelling the dialog keeps the window as it is.
    f.btsave->click();
    // The name offered for the save is the employer number found in the data.
    EXPECT_EQ(proposed, QStringLiteral("5012345A"));
    // mrNone means the window stays open.
    EXPECT_EQ(f.modalResult(), platform::mrNone);
    EXPECT_TRUE(f.btsave->isEnabled());

    // The .dta and .axa files are expected beside the chosen .cmp, with the same base name.
    chosen = dir.filePath("decl.cmp");
    f.btsave->click();
    EXPECT_EQ(f.modalResult(), platform::mrOk);
    EXPECT_TRUE(f.flow().accepted());
    EXPECT_TRUE(QFileInfo(dir.filePath("decl.dta")).isFile());
    EXPECT_TRUE(QFileInfo(dir.filePath("decl.axa")).isFile());
    EXPECT_TRUE(msgs.last().text.contains(QStringLiteral("年度的資料已儲存!")));
}

// After a read the save button has the keyboard, so that Enter saves: the
// path typed, the read button clicked, then Enter (as Space would).
TEST_F(ImportWindow, EnterAfterTheReadSaves)
{
    // A key code of 0 with text types a character. Each key sends a press and then a release.
    const auto key = [](QWidget *w, int k, const QString &text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &release);
    };
    // Real press and release events at the widget's centre go through its event handling, unlike
    // the click() slot the other tests call.
    const auto click = [](QWidget *w) {
        const QPointF at = QRectF(w->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    };
    Tfimport f;
    f.flow().setItemCodes(codes);
    // Showing and activating the window lets focus and key events reach its widgets. processEvents
    // lets the show take effect.
    f.show();
    f.activateWindow();
    QApplication::processEvents();
    f.edtxt->setFocus();
    // Selecting all lets the typed path replace the default name.
    f.edtxt->selectAll();
    for (const QChar c : dir.filePath("R56_0112.txt"))
        key(f.focusWidget(), 0, QString(c));
    ASSERT_EQ(f.edtxt->text(), dir.filePath("R56_0112.txt"));
    click(f.btread);
    ASSERT_TRUE(msgs.empty()) << msgs.last().text.toStdString();
    ASSERT_TRUE(f.btsave->isEnabled());
    EXPECT_EQ(f.focusWidget(), static_cast<QWidget *>(f.btsave));

    chosen = dir.filePath("decl.cmp");
    // A non-empty `proposed` afterwards shows that Enter reached the save button's dialog.
    key(f.focusWidget(), Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(proposed, QStringLiteral("5012345A")) << "Enter did not press the save button";
    EXPECT_EQ(f.modalResult(), platform::mrOk);
    EXPECT_TRUE(QFileInfo(dir.filePath("decl.dta")).isFile());
    EXPECT_TRUE(QFileInfo(dir.filePath("decl.axa")).isFile());
    f.hide();
}

// The save dialog itself, as its user meets it in the start folder: a
// folder's name typed as the file's opens that folder; the same name typed
// there is the employer file's, and gets the dialog's extension.
TEST_F(ImportWindow, TheSaveDialogOpensAFolderTypedAsTheNameAndGivesTheNameItsExtension)
{
    // Clears the fixture's hook, so the real file dialog runs.
    Tfimport::setSaveDialogHook({});
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("big")));
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path())); // the program runs in its start folder
    Tfimport f;
    f.flow().setItemCodes(codes);
    f.edtxt->setText(dir.filePath("R56_0112.txt"));
    f.btread->click();
    ASSERT_TRUE(f.btsave->isEnabled());
    QStringList shown;
    // The helper types "big" into the next file dialog. `shown` collects the folders it displays,
    // and only the opened "big" folder is expected.
    test::typeIntoNextFileDialog(QStringLiteral("big"), 2, &shown);
    f.btsave->click();
    QDir::setCurrent(cwd);
    EXPECT_EQ(shown, QStringList{dir.filePath("big")});
    EXPECT_EQ(f.modalResult(), platform::mrOk);
    EXPECT_TRUE(QFileInfo(dir.filePath("big/big.cmp")).isFile());
    EXPECT_TRUE(QFileInfo(dir.filePath("big/big.dta")).isFile());
    // No file without an extension is left named after the folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("big/big")));
    // The global `cmpname` holds the path that was saved.
    EXPECT_EQ(cmpname, dir.filePath("big/big.cmp"));
}

// The names typed into the file edits are found on this machine once each
// on their way to the reads (drive A, names in another case), the companion
// files once beside them; the list file is handed back as found, named as
// typed.
TEST_F(ImportWindow, TheTypedNamesAreFoundOnce)
{
    using platform::LocalPath;
    const QString mine = dir.filePath(QStringLiteral("own"));
    ASSERT_TRUE(QDir().mkpath(mine));
    for (const char *n : {"R56_0112.txt", "R56A0112.txt"})
        ASSERT_TRUE(QFile::copy(dir.filePath(n), mine + QLatin1Char('/') + QLatin1String(n)));
    // Scoped, so R56_DRIVE_A is restored when the test ends.
    test::EnvVar drive("R56_DRIVE_A", dir.path().toLocal8Bit());
    Tfimport f;
    f.flow().setItemCodes(codes);
    // The lower-case drive letter and upper-case name differ from the file on disk,
    // "R56_0112.txt", yet it is still expected to be found.
    f.edtxt->setText(QStringLiteral("a:\\R56_0112.TXT"));
    // The counters keep growing over the run, so only differences across the read are compared.
    int resolved = LocalPath::resolutions();
    int looked = LocalPath::lookups();
    f.btread->click();
    ASSERT_TRUE(f.btsave->isEnabled()) << (msgs.empty() ? std::string() : msgs.last().text.toStdString());
    // One resolution covers the single typed list name.
    EXPECT_EQ(LocalPath::resolutions() - resolved, 1);
    EXPECT_EQ(LocalPath::lookups() - looked, 3); // company, annex A, annex C
    EXPECT_EQ(f.flow().listfile().given(), QStringLiteral("a:\\R56_0112.TXT"));
    EXPECT_EQ(f.flow().listfile().path(), dir.filePath("R56_0112.txt"));

    // Clears the first read so the window can take a second one.
    f.btclearClick(false);
    f.ck_usr_data->setChecked(true);
    // Lower-case "r56" differs from the copied file's name, so finding it depends on matching
    // without regard to case.
    f.edusrfile->setText(mine + QStringLiteral("/r56_0112.TXT"));
    resolved = LocalPath::resolutions();
    looked = LocalPath::lookups();
    f.btread->click();
    ASSERT_TRUE(f.btsave->isEnabled()) << (msgs.empty() ? std::string() : msgs.last().text.toStdString());
    // Two resolutions: the list name and the own file's name.
    EXPECT_EQ(LocalPath::resolutions() - resolved, 2);
    EXPECT_EQ(LocalPath::lookups() - looked, 3 + 1); // and the own annex A file
    // The path names the file as it is on disk, with an upper-case "R56".
    EXPECT_EQ(f.flow().listfile().path(), mine + QStringLiteral("/R56_0112.txt"));
}

TEST_F(ImportWindow, RefusedFileClosesWithNoAndNamesTheFile)
{
    QFile::remove(dir.filePath("R56A0112.txt")); // workers have annex income: refused
    Tfimport f;
    f.flow().setItemCodes(codes);
    f.edtxt->setText(dir.filePath("R56_0112.txt"));
    f.btread->click();
    // A refused file closes the window with mrNo rather than leaving it open.
    EXPECT_EQ(f.modalResult(), platform::mrNo);
    EXPECT_EQ(QFileInfo(f.flow().listfile().path()).fileName(), QStringLiteral("R56_0112.txt"));
    EXPECT_FALSE(f.btsave->isEnabled());
    EXPECT_TRUE(msgs.anyTextContains(QStringLiteral("(Error Code:I10)")));
    // A refused read stores no workers.
    EXPECT_EQ(dm56.staff.recordCount(), 0);
}

TEST_F(ImportWindow, DecliningUnequalSumsClosesWithNo)
{
    // One item fewer than the list says.
    QFile a(dir.filePath("R56A0112.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    QByteArray bytes = a.readAll();
    a.close();
    // The search starts before the final CRLF, so it finds the one that ends the second-to-last
    // line, and the last line is dropped. For example, with "L1\r\nL2\r\n" (size 8) the search
    // from index 5 finds 2, and left(4) keeps "L1\r\n".
    bytes = bytes.left(bytes.lastIndexOf("\r\n", bytes.size() - 3) + 2);
    test::writeFile(dir.filePath("R56A0112.txt"), bytes);

    Tfimport f;
    f.flow().setItemCodes(codes);
    f.edtxt->setText(dir.filePath("R56_0112.txt"));
    f.btread->click();
    ASSERT_TRUE(f.btsave->isEnabled());
    // Presets the answer 3 for the next question. The test then expects the window to close with
    // mrNo.
    msgs.answer(3);
    f.btsave->click();
    EXPECT_EQ(f.modalResult(), platform::mrNo);
    EXPECT_FALSE(f.flow().accepted());
    EXPECT_TRUE(proposed.isEmpty()); // no dialog
}

TEST_F(ImportWindow, ClearAsksAndStartsAgain)
{
    Tfimport f;
    f.flow().setItemCodes(codes);
    f.edtxt->setText(dir.filePath("R56_0112.txt"));
    f.btread->click();
    // Presets the answer 3 for the first confirmation, which leaves the data in place.
    msgs.answer(3);
    f.btclear->click();
    EXPECT_TRUE(f.btsave->isEnabled()); // cancelled
    f.btclear->click();
    // The second clear's question is a confirm-or-cancel message.
    EXPECT_EQ(msgs.last().kind, int(mkConfirmCancel));
    EXPECT_FALSE(f.btsave->isEnabled());
    EXPECT_TRUE(f.btread->isEnabled());
    EXPECT_TRUE(f.ck_usr_data->isEnabled());
    EXPECT_TRUE(f.mo->toPlainText().isEmpty());
    EXPECT_EQ(f.pb->value(), 0);
    EXPECT_EQ(dm56.staff.recordCount(), 0);
}

TEST_F(ImportWindow, RunimportGivesBackTheOutcome)
{
    // Set to 2024 so the test can see runimport reset it to 0.
    cmpfile.block.setEano(2024);
    // Once the global `fimport` window is modal, the exit button is clicked from inside its loop.
    test::whenModal([] { return static_cast<QWidget *>(fimport); }, [] {
        ASSERT_NE(fimport, nullptr);
        fimport->btexit->click();
    });
    ImportOutcome out;
    // Runs with a null parent. The result is returned and also copied into `out`.
    EXPECT_EQ(runimport(nullptr, &out), platform::mrCancel);
    EXPECT_EQ(out.modalResult, platform::mrCancel);
    EXPECT_TRUE(out.accepted);
    EXPECT_TRUE(cmpfile.block.compid().isEmpty());
    EXPECT_EQ(cmpfile.block.eano(), 0);
    // The global window pointer is cleared after the window closes.
    EXPECT_EQ(fimport, nullptr);
}

TEST_F(ImportWindow, ProgressRepaintsAtMostEvery50Milliseconds)
{
    // A large diskette: the read takes long enough for many percents.
    QByteArray list, annex;
    // 20000 workers with distinct 8-digit numbers: 10000000, 10000007, up to 10139993.
    for (int i = 0; i < 20000; ++i) {
        const QByteArray cntb = QByteArray::number(10000000 + i * 7);
        list += "5012345A202432" + cntb + QByteArray(40, ' ') + QByteArray("CHAN TAI MAN").leftJustified(40, ' ')
            + "0000024000000 " + "0000000010100" + "0000000960000" + "00000000" + "0112" + QByteArray(20, ' ')
            + "\r\n";
        // Each worker gets one annex line with an item for the same number.
        annex += "5012345A2024" + cntb + "101  0000000010100" + QByteArray(20, ' ') + "\r\n";
    }
    ASSERT_TRUE(test::writeFile(dir.filePath("R56_0112.txt"), list));
    ASSERT_TRUE(test::writeFile(dir.filePath("R56A0112.txt"), annex));

    Tfimport f;
    f.flow().setItemCodes(codes);
    f.edtxt->setText(dir.filePath("R56_0112.txt"));
    f.show();
    QApplication::processEvents();
    // The bar's paints and values while the read runs.
    struct Watch : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } watch;
    f.pb->installEventFilter(&watch);
    QList<int> values;
    // Records every value the bar takes during the read.
    QObject::connect(f.pb, &QProgressBar::valueChanged, [&](int v) { values << v; });
    QElapsedTimer clock;
    clock.start();
    f.btread->click();
    const qint64 took = clock.elapsed();
    // Counting stops once the read has returned.
    f.pb->removeEventFilter(&watch);

    ASSERT_TRUE(msgs.empty()) << msgs.last().text.toStdString();
    EXPECT_TRUE(f.mo->toPlainText().contains(QStringLiteral("-- 總人數20000")));
    // The read's last value shows when it is over.
    EXPECT_EQ(f.pb->value(), 100);
    // At most one repaint for every 50 ms the read took (and the first).
    EXPECT_LE(values.size(), took / 50 + 2) << took << " ms";
    EXPECT_LE(watch.paints, took / 50 + 2) << took << " ms";
}
