// The data module's routines: loading and saving the tables with their
// messages, appending a worker from a list record, the annex look-ups and
// sums, and the page counts of the reports.
#include "shared/ctrlcode.h"
#include "shared/parallel.h"
#include "shared/pubvar.h"
#include "shared/r5r6data.h"
#include "platform/fileset.h"
#include "platform/presence.h"
#include "shared/tablefile.h"
#include "msgrecorder.h"
#include "tempdir.h"
#include "unlistedfolder.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <utility>

using namespace r56;
using r56::test::b5;

namespace {

// A 174-byte list record.
QByteArray listLine(const char *art, const char *cntb, QByteArray nmc, const char *nmp,
                    const char *rend, const char *rexp, const char *sub1, const char *rimp,
                    const char *leave)
{
    // The fields are laid side by side at fixed widths through padfield: 8 bytes "00000001", 4 of
    // year, then art at offset 12, cntb at 14, nmc at 22, nmp at 62, rend at 102, rexp at 115,
    // sub1 at 116, rimp at 129, the leave date at 142 and "0112" at 150, ending at byte 154.
    QByteArray l = padfield("00000001", 8) + padfield("2004", 4) + padfield(art, 2)
        + padfield(cntb, 8) + padfield(nmc, 40) + padfield(nmp, 40) + padfield(rend, 13)
        + padfield(rexp, 1) + padfield(sub1, 13) + padfield(rimp, 13) + padfield(leave, 8)
        + padfield("0112", 4);
    // The fields end at byte 154, so 20 spaces bring the record to its 174 bytes.
    return l + QByteArray(174 - l.size(), ' ');
}

// Appends `count` annex rows for one worker, each worth one unit, with codes "C" plus the number
// from firstCode right-justified to two digits: firstCode 0 and count 3 give C00, C01, C02.
void addItems(Tdm56 &dm, const char *cntb, int art, int count, int firstCode = 0)
{
    for (int i = 0; i < count; ++i)
        dm.sub.appendRecord({cntb, QByteArray("C") + QByteArray::number(firstCode + i).rightJustified(2, '0'),
                             Currency::fromUnits(1), art});
}

// A worker row with only its article and number set; every other column stays as append leaves it.
void addWorker(Tdm56 &dm, int art, const char *cntb)
{
    dm.staff.append();
    dm.staff.setInteger(staffcol::art, art);
    dm.staff.setString(staffcol::cntb, cntb);
    dm.staff.post();
}

} // namespace

TEST(Tables, LoadMessagesAndWhatTheTablesKeep)
{
    // Catches each message shown while it lives, so the checks below can count them and read the
    // last one's caption and text.
    test::MessageRecorder rec;
    QTemporaryDir dir;
    Tdm56 dm;
    addWorker(dm, 32, "11111111");
    addItems(dm, "11111111", 32, 2);

    const QString missing = dir.filePath("none.dta");
    // A missing worker file fails with a message even though the table already holds one row.
    EXPECT_FALSE(dm.loadstaff(missing));
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.last().caption, "Data Error");
    EXPECT_EQ(rec.last().text, QString::fromUtf8("數據檔案不存在\r\n") + missing);
    // A file that is there but does not read empties the table instead, as the check after the bad
    // file shows.
    EXPECT_EQ(dm.staff.recordCount(), 1) << "a missing worker file keeps the rows";

    // With messages off, a missing annex file fails without a word, yet the two items added above
    // are gone.
    EXPECT_FALSE(dm.loadsub(dir.filePath("none.axa"), false));
    EXPECT_EQ(rec.messages.size(), 1) << "silently";
    EXPECT_EQ(dm.sub.recordCount(), 0);

    const QString bad = dir.filePath("bad.dta");
    ASSERT_TRUE(test::writeFile(bad, "not a packet"));
    EXPECT_FALSE(dm.loadstaff(bad));
    EXPECT_EQ(rec.last().text, QString::fromUtf8("讀取檔案資料失效\r\n") + bad);
    EXPECT_EQ(dm.staff.recordCount(), 0);
    EXPECT_FALSE(dm.loadsub(bad, true));
    EXPECT_EQ(rec.last().text, QString::fromUtf8("讀取檔案資料失效\r\n") + bad);
    // The last load was the unreadable one, so the failure is recorded as told and not as a
    // missing file.
    EXPECT_TRUE(dm.lastLoadFailed());
}

// Without messages only a missing annex file is silent: one that is there
// and does not read, or that cannot be looked at, is said, and the caller
// can tell it from a declaration without annex items.
TEST(Tables, AnAnnexFileThatDoesNotReadIsToldEvenWithoutMessages)
{
    test::MessageRecorder rec;
    QTemporaryDir dir;
    Tdm56 dm;
    // A link to itself: any attempt to look at the path fails with ELOOP, so it is neither missing
    // nor a readable file.
    const QString loop = dir.filePath("loop.axa");
    ASSERT_TRUE(QFile::link(loop, loop)); // a look at it fails (ELOOP)
    const QString bad = dir.filePath("bad.axa");
    ASSERT_TRUE(test::writeFile(bad, "not a packet"));
    struct Case
    {
        QString path;
        bool told;
        int error; // the system's error told beneath, where a look failed
    };
    // Three outcomes of one silent load: a missing file stays quiet and is not marked failed; bad
    // contents are told with the path alone; a failed look is told with a second line giving the
    // system's reason.
    for (const Case &c : {Case{dir.filePath("none.axa"), false, 0}, Case{bad, true, 0}, Case{loop, true, ELOOP}}) {
        rec.messages.clear();
        // The table is refilled each round, so a zero count afterwards shows that this load
        // cleared it.
        addItems(dm, "11111111", 32, 2);
        EXPECT_FALSE(dm.loadsub(c.path, false)) << c.path.toStdString();
        EXPECT_EQ(dm.sub.recordCount(), 0);
        // lastLoadFailed is what lets a caller tell a told failure from an annex that simply has
        // no items.
        EXPECT_EQ(dm.lastLoadFailed(), c.told) << c.path.toStdString();
        if (c.told) {
            ASSERT_EQ(rec.messages.size(), 1) << c.path.toStdString();
            // Only when the look itself failed does the message gain a CRLF and the platform's
            // text for that error.
            if (c.error)
                EXPECT_EQ(rec.last().text, QString::fromUtf8("讀取檔案資料失效\r\n") + c.path + QStringLiteral("\r\n")
                                               + platform::unreadabletext(c.path, c.error));
            else
                EXPECT_EQ(rec.last().text, QString::fromUtf8("讀取檔案資料失效\r\n") + c.path);
        } else {
            EXPECT_TRUE(rec.empty()) << c.path.toStdString();
        }
    }
}

// A set copied from a medium that keeps names in upper case has
// "5012345A.AXA" where the declaration asks for "5012345A.axa"; it is found
// through the folder's listing. A listing that fails (a medium that fails
// once, a folder its user may enter but not list) leaves the table neither
// missing nor written anew beside the real one: each of the load, the save
// and the staging into a set tells the file and the system's reason and
// writes nothing.
TEST(Tables, ATableWhoseFolderCouldNotBeListedIsNeitherMissingNorWrittenAnew)
{
    test::MessageRecorder rec;
    QTemporaryDir dir;
    Tdm56 dm;
    addItems(dm, "11111111", 32, 2);
    // Saved under the upper-case name; the loads and saves below ask for the lower-case one, which
    // only a folder listing can match.
    const QString real = dir.filePath("5012345A.AXA");
    ASSERT_TRUE(dm.savesub(real, true));
    const QByteArray before = test::readFile(real);
    const QString asked = dir.filePath("5012345A.axa");
    const QDir folder(dir.path());
    // The listing taken before any case runs, to show afterwards that no file was added beside the
    // real one.
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    enum class Op { Load, Save, Stage };
    const std::pair<Op, const char *> ops[] = {{Op::Load, "load"}, {Op::Save, "save"}, {Op::Stage, "stage"}};
    bool skipped = false;
    // Each entry gives one way to make the folder's listing fail, with the system error it is
    // expected to report.
    for (const test::UnlistedCase &c : test::unlistedCases) {
        SCOPED_TRACE(c.what);
        for (const auto &[op, what] : ops) {
            SCOPED_TRACE(what);
            rec.messages.clear();
            dm.sub.emptyTable();
            // Different contents from what was saved, so a save that did write would change the
            // file's bytes.
            addItems(dm, "22222222", 36, 1);
            bool done = false;
            {
                // The folder may be entered and written, not listed.
                test::UnlistedFolder unlisted(c, dir.path(), QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                // Where the folder cannot be made unlistable, the case is marked skipped and the
                // next one is tried.
                if (!unlisted.ready()) {
                    skipped = true;
                    continue;
                }
                // Turns the failure on; restore below turns it off again before any check reads
                // the folder.
                ASSERT_TRUE(unlisted.arm());
                switch (op) {
                case Op::Load: done = dm.loadsub(asked, false); break;
                case Op::Save: done = dm.savesub(asked, true); break;
                case Op::Stage: {
                    platform::FileSet set(dir.path(), QStringLiteral("5012345A"));
                    // Staging counts as done only if the set also commits, so a failure at either
                    // step gives false.
                    done = dm.stagetable(set, dm.sub, asked, true) && set.commit();
                    break;
                }
                }
                // Restored while still inside the block, so that readFile and entryList below can
                // see the folder again.
                ASSERT_TRUE(unlisted.restore());
            }
            EXPECT_FALSE(done);
            ASSERT_EQ(rec.messages.size(), 1);
            // Loading fails with the read-failure text; saving and staging share the save-failure
            // text.
            const QString head = QString::fromUtf8(op == Op::Load ? "讀取檔案資料失效\r\n" : "儲存檔案資料失效\r\n");
            // The fixed text, then the folder that failed with the system's reason.
            EXPECT_TRUE(rec.last().text.startsWith(head)) << rec.last().text.toStdString();
            // The last line names the folder, not the file, with the reason its listing failed.
            EXPECT_TRUE(rec.last().text.endsWith(QStringLiteral("\r\n") + platform::unreadabletext(dir.path(), c.error)))
                << rec.last().text.toStdString();
            if (op == Op::Load) {
                // Like the unreadable file, a folder that cannot be listed marks the load as a
                // told failure and leaves the table empty.
                EXPECT_TRUE(dm.lastLoadFailed());
                EXPECT_EQ(dm.sub.recordCount(), 0);
            }
            // The real file keeps its bytes and the folder its entries: no save or stage wrote a
            // lower-case twin.
            EXPECT_EQ(test::readFile(real), before);
            EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), names);
        }
    }
    // Reported only after every case that could run has run, so a partial skip still checks the
    // rest.
    if (skipped)
        GTEST_SKIP() << "root cannot give up its permission override here: the unlistable folder's cases did not run";
}

TEST(Tables, SaveLoadSaveIsByteIdentical)
{
    test::MessageRecorder rec;
    QTemporaryDir dir;
    Tdm56 dm;
    // One worker with a leave date and an X flag, one without either, given out of number order.
    ASSERT_TRUE(dm.addstaffline(listLine("36", "22222222", b5("李小明"), "LEE", "0000000123456", "X",
                                         "0000000000005", "0000000001000", "15062004")));
    ASSERT_TRUE(dm.addstaffline(listLine("32", "11111111", b5("陳大文"), "CHAN", "0000000000029", " ",
                                         "0000000000000", "0000000000000", "00000000")));
    addItems(dm, "22222222", 36, 1);
    // A single record for the third table, saved below to its own file.
    dm.exp.appendRecord({"22222222", "C01", true});

    const QString base = dir.filePath("decl.");
    ASSERT_TRUE(dm.savestaff(base + "dta", true));
    ASSERT_TRUE(dm.savesub(base + "axa", true));
    ASSERT_TRUE(dm.saveexp(base + "axc", true));
    // The one record written above gives a file of 95+1+1+9+4+2 = 112 bytes.
    EXPECT_EQ(test::readFile(base + "axc").size(), 95 + 1 + 1 + 9 + 4 + 2);

    Tdm56 back;
    ASSERT_TRUE(back.loadstaff(base + "dta"));
    ASSERT_TRUE(back.loadsub(base + "axa", true));
    EXPECT_EQ(back.staff.recordCount(), 2);
    // Saving what was just loaded must reproduce the first files byte for byte, as the two
    // comparisons after it check.
    EXPECT_TRUE(back.savestaff(base + "dt2", true));
    EXPECT_TRUE(back.savesub(base + "a2a", true));
    EXPECT_EQ(test::readFile(base + "dt2"), test::readFile(base + "dta"));
    EXPECT_EQ(test::readFile(base + "a2a"), test::readFile(base + "axa"));
    // No step of the round trip showed a message.
    EXPECT_TRUE(rec.empty());

    // The name is looked up case-blind, as on the system's own disks.
    EXPECT_TRUE(back.loadstaff(dir.filePath("DECL.DTA")));
}

TEST(Tables, FailedSaveReportsAndKeepsTheFile)
{
    test::MessageRecorder rec;
    QTemporaryDir dir;
    Tdm56 dm;
    addWorker(dm, 32, "11111111");
    const QString target = dir.filePath("decl.dta");
    // A folder already holding the target's name makes writing the file impossible.
    QDir(dir.path()).mkdir("decl.dta"); // a folder where the file should go
    // Without messages the failure is silent; the same call with messages on gives exactly one.
    EXPECT_FALSE(dm.savestaff(target, false));
    EXPECT_TRUE(rec.empty());
    EXPECT_FALSE(dm.savestaff(target, true));
    ASSERT_EQ(rec.messages.size(), 1);
    // The fixed text and the file, then what failed beneath it.
    EXPECT_EQ(rec.last().text, QString::fromUtf8("儲存檔案資料失效\r\n") + target + QStringLiteral("\r\n")
                                   + platform::unwrittentext(target, 0));
    // A save into a folder that does not exist fails as well.
    EXPECT_FALSE(dm.savesub(dir.filePath("no/such/folder.axa"), true));
}

// The file named above the reason of a failed save is the one the reason is
// about: the table file, or the folder it was to go in.
TEST(Tables, ASaveFailureNamesTheFileItFailedOn)
{
    test::MessageRecorder rec;
    QTemporaryDir dir;
    Tdm56 dm;
    addWorker(dm, 32, "11111111");
    QDir(dir.path()).mkdir("decl.dta");
    struct Case
    {
        QString target;
        QString named;
        int error;
    };
    // The first target is itself a folder, so the file is named with code 0; the second's parent
    // "no" does not exist, so the message names that folder with ENOENT.
    const Case cases[] = {
        {dir.filePath("decl.dta"), dir.filePath("decl.dta"), 0},
        {dir.filePath("no/decl.dta"), dir.filePath("no"), ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        rec.messages.clear();
        EXPECT_FALSE(dm.savestaff(c.target, true));
        ASSERT_EQ(rec.messages.size(), 1);
        EXPECT_EQ(rec.last().text, QString::fromUtf8("儲存檔案資料失效\r\n") + c.named + QStringLiteral("\r\n")
                                       + platform::unwrittentext(c.named, c.error));
    }
}

TEST(Tables, AddStaffLine)
{
    Tdm56 dm;
    // Amounts in the record are counted in hundredths: rend "...005" is 0.05 (raw 500), sub1
    // "...12345" is 123.45 and rimp "...100" is one unit.
    ASSERT_TRUE(dm.addstaffline(listLine("32", "12345678", b5("陳大文"), "CHAN TAI MAN", "0000000000005",
                                         " ", "0000000012345", "0000000000100", "00000000")));
    dm.staff.first();
    // Adding a line leaves the worker table ordered by number alone.
    EXPECT_EQ(dm.staff.indexFieldNames(), "cntb");
    EXPECT_EQ(dm.staff.asInteger(staffcol::art), 32);
    EXPECT_EQ(dm.staff.asString(staffcol::emptype), " ");
    EXPECT_EQ(dm.staff.asString(staffcol::nmc), padfield(b5("陳大文"), 40)) << "trailing blanks kept";
    EXPECT_EQ(dm.staff.asCurrency(staffcol::rend).raw(), 500) << "twelve zeros and 5 is 0.05";
    EXPECT_EQ(dm.staff.asCurrency(staffcol::sub1), Currency::fromHundredths(12345));
    EXPECT_EQ(dm.staff.asCurrency(staffcol::rimp), Currency::fromUnits(1));
    // A leave date of all zeros leaves the flag selo at 0 and the date as it came.
    EXPECT_EQ(dm.staff.asInt64(staffcol::selo), 0);
    EXPECT_EQ(dm.staff.asString(staffcol::leavedate), "00000000");
    EXPECT_EQ(dm.staff.asInteger(staffcol::level), 4);
    EXPECT_TRUE(dm.staff.isNull(staffcol::oldcntb));
    EXPECT_TRUE(dm.staff.isNull(staffcol::idtype));

    // A real leave date "31122004" sets selo to 1 and is stored as "31/12/2004".
    ASSERT_TRUE(dm.addstaffline(listLine("36", "00000001", "", "A", "0", " ", "0", "0", "31122004")));
    ASSERT_TRUE(dm.staff.findKey({QByteArrayView("00000001")}));
    EXPECT_EQ(dm.staff.asInt64(staffcol::selo), 1);
    EXPECT_EQ(dm.staff.asString(staffcol::leavedate), "31/12/2004");

    // A repeated number appends nothing; neither does an article that is
    // not a number.
    EXPECT_FALSE(dm.addstaffline(listLine("36", "12345678", "", "B", "0", " ", "0", "0", "00000000")));
    EXPECT_FALSE(dm.addstaffline(listLine("3X", "99999999", "", "B", "0", " ", "0", "0", "00000000")));
    // Only the two accepted lines made rows.
    EXPECT_EQ(dm.staff.recordCount(), 2);
}

namespace {

// Every cell of natural row `row`, as text: "null", or the typed value.
QList<QByteArray> staffCells(const MemTable &t, int row)
{
    // One entry per column, "name=value", so two rows can be compared cell by cell with a readable
    // difference.
    QList<QByteArray> out;
    for (int c = 0; c < t.fieldCount(); ++c) {
        QByteArray cell = t.fields()[c].name.toLatin1() + '=';
        if (t.rowIsNull(row, c))
            cell += "null";
        else if (t.fields()[c].type == FieldType::String)
            cell += '"' + t.rowString(row, c).toByteArray() + '"';
        else
            cell += QByteArray::number(qlonglong(t.rowInt64(row, c)));
        out.append(cell);
    }
    return out;
}

} // namespace

// The loaders fill rows of `staff` in bulk from list records; a row filled
// so must hold what addstaffline puts in a worker's row, cell for cell.
TEST(Tables, StaffRowFromAListRecordIsTheAddedWorkersRow)
{
    const QByteArray fullName = b5("陳大文陳大文陳大文陳大文陳大文陳大文陳大"); // 40 bytes
    struct Case { const char *what; QByteArray line; bool ok; };
    // The cut lines keep their leading fields: 170 bytes still hold all 154 bytes of fields, 146
    // ends four bytes into the leave date at 142, and 110 ends eight bytes into rend at 102; all
    // three are accepted. A padded article " 6" is taken, while "3X" and a blank article are
    // refused.
    const Case cases[] = {
        {"dated leave", listLine("36", "22222222", b5("李小明"), "LEE", "0000000123456", "X",
                                 "0000000000005", "0000000001000", "15062004"), true},
        {"no leave", listLine("32", "11111111", b5("陳大文"), "CHAN TAI MAN", "0000000000029", " ",
                              "0000000000000", "0000000000000", "00000000"), true},
        {"blank leave", listLine("32", "11111112", "", "A", "1", " ", "2", "3", ""), true},
        {"a name filling the field", listLine("36", "33333333", fullName, "NOME COMPLETO", "9999999999999",
                                              "X", "9999999999999", "9999999999999", "31122004"), true},
        {"older 170-byte layout", listLine("32", "44444444", b5("王"), "WONG", "0000000000100", " ",
                                           "0000000000050", "0000000000010", "01012003").left(170), true},
        {"a line cut inside the leave date", listLine("32", "55555555", "", "B", "1", " ", "1", "1",
                                                      "28022004").left(146), true},
        {"a line cut before the amounts", listLine("36", "66666666", b5("李"), "C", "1", " ", "1", "1",
                                                   "28022004").left(110), true},
        {"article padded", listLine(" 6", "77777777", "", "D", "0", " ", "0", "0", "00000000"), true},
        {"article not a number", listLine("3X", "88888888", "", "E", "0", " ", "0", "0", "00000000"), false},
        {"article blank", listLine("  ", "99999999", "", "F", "0", " ", "0", "0", "00000000"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tdm56 added;
        EXPECT_EQ(added.addstaffline(c.line), c.ok);
        Tdm56 filled;
        // appendRaw makes an empty row and gives its index; setstaffrow fills that row in place.
        const int row = filled.staff.appendRaw();
        EXPECT_EQ(filled.setstaffrow(row, c.line), c.ok);
        // A refused line still leaves its row in the table, with every column null, as the loop
        // below checks.
        ASSERT_EQ(filled.staff.naturalCount(), 1);
        if (!c.ok) {
            EXPECT_EQ(added.staff.naturalCount(), 0);
            for (int col = 0; col < staffcol::count; ++col)
                EXPECT_TRUE(filled.staff.rowIsNull(row, col)) << "column " << col;
            continue;
        }
        ASSERT_EQ(added.staff.naturalCount(), 1);
        EXPECT_EQ(staffCells(filled.staff, row), staffCells(added.staff, 0));
        // The packets must match as well as the cells, so the file written from bulk-filled rows
        // equals one written from added rows.
        EXPECT_EQ(tablefile::writePacket(filled.staff), tablefile::writePacket(added.staff));
    }
    // The dated leave shows as a date, the flag set.
    Tdm56 dm;
    // cases[0] is the dated-leave line, and this fresh table's only row is row 0.
    dm.setstaffrow(dm.staff.appendRaw(), cases[0].line);
    EXPECT_EQ(dm.staff.rowString(0, staffcol::leavedate), "15/06/2004");
    EXPECT_EQ(dm.staff.rowInt64(0, staffcol::selo), 1);
}

// Many workers at once, the rows filled on several threads as the import
// does: the same rows as adding the lines one by one.
TEST(Tables, StaffRowsFilledOnSeveralThreads)
{
    // Numbers 10000000 upward keep every line distinct, so each addstaffline succeeds; the moduli
    // vary article, name, flag and leave date from line to line.
    constexpr int kWorkers = 20000;
    QList<QByteArray> lines;
    for (int i = 0; i < kWorkers; ++i) {
        const QByteArray n = QByteArray::number(10000000 + i);
        const QByteArray amount = QByteArray::number(i * 13).rightJustified(13, '0');
        lines.append(listLine(i % 2 ? "32" : "36", n.constData(), i % 3 ? b5("陳大文") : QByteArray(),
                              (QByteArray("NAME ") + n).constData(), amount.constData(), i % 4 ? " " : "X",
                              amount.constData(), "0000000000001",
                              i % 5 ? "00000000" : "15062004"));
    }
    Tdm56 added;
    for (const QByteArray &l : lines)
        ASSERT_TRUE(added.addstaffline(l));
    Tdm56 filled;
    // All rows are made before any thread starts, so the threads only fill rows and never grow the
    // table.
    const int first = filled.staff.appendRaws(kWorkers);
    // Atomic because the range calls may run at the same time and each may count a refusal.
    std::atomic<int> refused{0};
    // Each call gets a half-open range [from, to) and fills only rows first+from up to first+to,
    // so no two calls write the same row.
    parallelranges(kWorkers, 512, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (!filled.setstaffrow(first + int(i), lines[qsizetype(i)]))
                ++refused;
    });
    EXPECT_EQ(refused.load(), 0);
    // Equal packets mean the rows sit in the same natural order as the lines were added, whatever
    // order the threads finished in.
    EXPECT_EQ(tablefile::writePacket(filled.staff), tablefile::writePacket(added.staff))
        << "the same cells in the same natural order";
}

TEST(Tables, ZeroAmountsKeepsTheRest)
{
    Tdm56 dm;
    dm.addstaffline(listLine("32", "12345678", "", "CHAN", "0000000012345", "X", "0000000000100",
                             "0000000000200", "01012004"));
    // The three amounts become zero, while rexp turns into an empty string rather than null and
    // the leave date and number stay as they were.
    EXPECT_TRUE(dm.zeroamounts());
    dm.staff.first();
    EXPECT_TRUE(dm.staff.asCurrency(staffcol::rend).isZero());
    EXPECT_TRUE(dm.staff.asCurrency(staffcol::sub1).isZero());
    EXPECT_TRUE(dm.staff.asCurrency(staffcol::rimp).isZero());
    EXPECT_FALSE(dm.staff.isNull(staffcol::rexp));
    EXPECT_EQ(dm.staff.asString(staffcol::rexp), QByteArray());
    EXPECT_EQ(dm.staff.asString(staffcol::leavedate), "01/01/2004");
    EXPECT_EQ(dm.staff.asString(staffcol::cntb), "12345678");
}

TEST(Tables, SubtotalNeedsTheNumberOrder)
{
    Tdm56 dm;
    // Worker 22222222 has 1.50 and 0.01, so its subtotal is 151 hundredths, raw 15100; 11111111
    // has 0.29, raw 2900.
    dm.sub.appendRecord({"22222222", "B", Currency::fromHundredths(150), 32});
    dm.sub.appendRecord({"11111111", "A", Currency::fromHundredths(29), 32});
    dm.sub.appendRecord({"22222222", "A", Currency::fromHundredths(1), 32});
    struct Case { const char *order; const char *cntb; std::int64_t raw; };
    // Any order beginning with cntb gives the sum, and a number with no rows gives 0; an order
    // that does not begin with cntb gives raw -10000, minus one unit, not a sum.
    const Case cases[] = {
        {"cntb", "22222222", 15100},
        {"cntb;itemcod", "22222222", 15100},
        {"cntb;itemcod", "11111111", 2900},
        {"cntb", "33333333", 0},
        {"art;cntb", "22222222", -10000},
        {"itemcod", "22222222", -10000},
    };
    for (const Case &c : cases) {
        dm.sub.setIndexFieldNames(c.order);
        EXPECT_EQ(dm.subtotal(QByteArrayView(c.cntb)).raw(), c.raw) << c.order << " " << c.cntb;
    }
}

TEST(Tables, FindSubKeepsTheOrder)
{
    Tdm56 dm;
    dm.sub.appendRecord({"22222222", "B", Currency::fromUnits(2), 32});
    dm.sub.appendRecord({"11111111", "A", Currency::fromUnits(1), 32});
    dm.sub.appendRecord({"22222222", "A", Currency::fromUnits(3), 32});
    // findsub has to find a worker's item under an index that is not by number, and leave that
    // index as it was.
    dm.sub.setIndexFieldNames("itemcod");
    EXPECT_TRUE(dm.findsub("22222222", "A"));
    EXPECT_EQ(dm.sub.asCurrency(subcol::itemval), Currency::fromUnits(3));
    EXPECT_EQ(dm.sub.indexFieldNames(), "itemcod");
    // Worker 11111111 has only item A, and 33333333 has no rows at all.
    EXPECT_FALSE(dm.findsub("11111111", "B"));
    EXPECT_FALSE(dm.findsub("33333333", "A"));
    Tdm56 empty;
    EXPECT_FALSE(empty.findsub("11111111", "A"));
}

TEST(Tables, FindSubSeesAnItemAddedBeforeTheWorkersOthers)
{
    // The worker's items in order, then one more whose code sorts first,
    // added as the annex editor adds it (no new sort in between).
    Tdm56 dm;
    dm.sub.appendRecord({"11111111", "102  ", Currency::fromUnits(2), 32});
    dm.sub.appendRecord({"11111111", "103  ", Currency::fromUnits(3), 32});
    dm.sub.setIndexFieldNames("cntb;itemcod");
    dm.sub.first();
    // Appended after the table was sorted and positioned, with no new sort in between; findsub
    // must still see it.
    dm.sub.appendRecord({"11111111", "101  ", Currency::fromUnits(1), 32});
    for (const auto &[code, units] : {std::pair{"101", 1}, std::pair{"102", 2}, std::pair{"103", 3}}) {
        ASSERT_TRUE(dm.findsub("11111111", code)) << code;
        EXPECT_EQ(dm.sub.asCurrency(subcol::itemval), Currency::fromUnits(units)) << code;
    }
}

TEST(Tables, FindSubComparesCodesTrimmedWhateverTheirStoredForm)
{
    Tdm56 dm;
    // The same code is stored padded for one worker and trimmed for the other; the cases below
    // compare both forms trimmed.
    dm.sub.appendRecord({"11111111", "101  ", Currency::fromUnits(1), 32});
    dm.sub.appendRecord({"11111111", "105  ", Currency::fromUnits(2), 32});
    dm.sub.appendRecord({"22222222", "105", Currency::fromUnits(3), 32});
    struct Case { const char *cntb, *code; bool found; std::int64_t units; };
    const Case cases[] = {
        {"11111111", "105", true, 2},   // stored padded, asked trimmed
        {"11111111", "105  ", true, 2}, // both padded
        {"22222222", "105  ", true, 3}, // stored trimmed, asked padded
        {"22222222", "101", false, 0},
        {"11111111", "10", false, 0},   // a prefix is not the code
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dm.findsub(c.cntb, c.code), c.found) << c.cntb << " " << c.code;
        if (c.found) {
            EXPECT_EQ(dm.sub.asCurrency(subcol::itemval), Currency::fromUnits(c.units)) << c.code;
        }
    }
}

TEST(Tables, CollectItemsAndTheirIndex)
{
    test::MessageRecorder rec;
    Tdm56 dm;
    dm.sub.appendRecord({"11111111", "B", Currency::fromUnits(1), 32});
    dm.sub.appendRecord({"11111111", "A", Currency::fromUnits(1), 32});
    dm.sub.appendRecord({"22222222", "C", Currency::fromUnits(1), 36});
    dm.sub.appendRecord({"22222222", "A", Currency::fromUnits(1), 32});
    dm.sub.setIndexFieldNames("itemcod");
    // Article 32 covers rows B, A and A: two distinct codes, which come back in code order.
    EXPECT_TRUE(dm.collectitems(u"32"));
    EXPECT_EQ(dm.itemcount(), 2);
    // itemlist counts from 1; itemindex gives the same position back, -1 for a code not collected,
    // and itemlist past the end gives an empty code.
    EXPECT_EQ(dm.itemlist(1), "A");
    EXPECT_EQ(dm.itemlist(2), "B");
    EXPECT_EQ(dm.itemindex("B"), 2);
    EXPECT_EQ(dm.itemindex("C"), -1);
    EXPECT_EQ(dm.itemlist(3), QByteArray());
    EXPECT_TRUE(rec.empty());

    // A 37th distinct code is refused, not written past the list.
    addItems(dm, "33333333", 36, 37);
    EXPECT_FALSE(dm.collectitems(u"36"));
    EXPECT_EQ(dm.itemcount(), 36);
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.last().text, tooManyItemsText());
}

// Names as the authority may send them (lower case, apostrophes, hyphens,
// commas) stand in the order of names in "art;nmp;cntb", and the worker
// list code follows that order: pinned, as any other copy computes it.
TEST(Tables, ControlCodesFollowTheOrderOfNames)
{
    Tdm56 dm;
    struct Worker
    {
        int art;
        const char *cntb, *nmp;
        std::int64_t rend;
        const char *leave;
    } workers[] = {
        {32, "10000011", "NG, LAM", 2102000, "00000000"},   {32, "10000029", "de IAO", 1500050, "00000000"},
        {32, "10000037", "D'SOUZA", 990000, "15/03/2024"},  {32, "10000045", "DA SILVA", 1234567, "00000000"},
        {32, "10000053", "CHAN", 800000, "00000000"},       {32, "10000061", "chan", 800001, "00000000"},
        {32, "10000079", "LEE-CHAN", 30000000, "00000000"}, {32, "10000087", "LEE", 4500, "01/07/2024"},
        {32, "10000095", "O-NEILL", 77700, "00000000"},     {32, "10000109", "O'NEILL", 77800, "00000000"},
        {36, "10000117", "Chan", 12000, "00000000"},        {32, "10000125", "Chan", 12100, "00000000"},
    };
    for (const Worker &w : workers) {
        dm.staff.append();
        dm.staff.setInteger(staffcol::art, w.art);
        dm.staff.setString(staffcol::cntb, w.cntb);
        dm.staff.setString(staffcol::nmp, w.nmp);
        dm.staff.setCurrency(staffcol::rend, Currency::fromRaw(w.rend * 100));
        dm.staff.setCurrency(staffcol::sub1, Currency());
        dm.staff.setCurrency(staffcol::rimp, Currency::fromRaw(w.rend * 10));
        dm.staff.setString(staffcol::leavedate, w.leave);
        dm.staff.post();
    }
    // Within article 32, equal letters in different cases come lower case first, and the one
    // article-36 worker ends the list.
    dm.staff.setIndexFieldNames(QStringLiteral("art;nmp;cntb"));
    QList<QByteArray> order;
    for (dm.staff.first(); !dm.staff.eof(); dm.staff.next())
        order << dm.staff.asString(staffcol::nmp);
    EXPECT_EQ(order, (QList<QByteArray>{"chan", "Chan", "CHAN", "DA SILVA", "de IAO", "D'SOUZA", "LEE", "LEE-CHAN",
                                        "NG, LAM", "O'NEILL", "O-NEILL", "Chan"}));
    std::int32_t rows = -1, first = -1;
    // For article 32 the code is followed by the number of rows that article has in this order and
    // the index of its first row.
    EXPECT_EQ(staffcode(dm, 32, &rows, &first), QByteArray("WQMWO9RY  "));
    EXPECT_EQ(rows, 11);
    EXPECT_EQ(first, 0);
    // Article 36's single worker is row 11, the last in the order.
    EXPECT_EQ(staffcode(dm, 36, &rows, &first), QByteArray("6MMWPBMW  "));
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(first, 11);
}

TEST(Tables, PageCountsOfTheNominalList)
{
    Tdm56 dm;
    int p32 = -1, p36 = -1;
    // With no workers both page counts are zero.
    dm.pagecount(1, p32, p36);
    EXPECT_EQ(p32, 0);
    EXPECT_EQ(p36, 0);
    for (int i = 0; i < 11; ++i)
        addWorker(dm, 32, QByteArray::number(10000000 + i));
    // A number of "-" is no worker, even with blanks around it as in the next row.
    addWorker(dm, 36, "-");
    addWorker(dm, 32, " - ");
    // Eleven real article-32 workers fill two pages; the "-" rows add none.
    dm.pagecount(1, p32, p36);
    // "-" rows are no workers: they take no line of the list.
    EXPECT_EQ(p32, 2);
    EXPECT_EQ(p36, 0);
    addWorker(dm, 36, "20000001");
    dm.pagecount(1, p32, p36);
    EXPECT_EQ(p36, 1);
    // Counting the first report leaves the workers ordered by article and number.
    EXPECT_EQ(dm.staff.indexFieldNames(), "art;cntb");
    // A kind with no pages gives zero for both articles.
    dm.pagecount(3, p32, p36);
    EXPECT_EQ(p32, 0);
    EXPECT_EQ(p36, 0);
}

TEST(Tables, PageCountsOfAnnexA)
{
    // rows of one worker: 13 items take 2, 24 take 2, 25 take 3; the codes
    // add their total rows (12 codes a row), ten rows a page.
    struct Case { int items; int expectedPages32; };
    // One worker's two or three item rows plus one or two code rows stay under the ten rows of a
    // page, so each case is one page.
    for (const Case c : {Case{13, 1}, Case{24, 1}, Case{25, 1}}) {
        Tdm56 dm;
        addWorker(dm, 32, "11111111");
        // The items say article 36 but the worker is 32, so the pages count under 32 and article
        // 36 has none.
        addItems(dm, "11111111", 36, c.items); // wrong stored article: taken from the worker
        int p32 = -1, p36 = -1;
        dm.pagecount(2, p32, p36);
        EXPECT_EQ(p32, c.expectedPages32) << c.items;
        EXPECT_EQ(p36, 0) << c.items;
        // Counting this report leaves the annex ordered by article, number and code, and the
        // workers by number.
        EXPECT_EQ(dm.sub.indexFieldNames(), "art;cntb;itemcod");
        EXPECT_EQ(dm.staff.indexFieldNames(), "cntb");
    }

    // Ten workers of 25 items: 30 rows and 3 code rows = 33 rows, 4 pages;
    // with 24 items: 20 + 2 = 22 rows, 3 pages.
    for (const auto &[items, pages] : {std::pair{25, 4}, std::pair{24, 3}, std::pair{13, 3}}) {
        Tdm56 dm;
        for (int w = 0; w < 10; ++w) {
            const QByteArray n = QByteArray::number(20000000 + w);
            addWorker(dm, 32, n.constData());
            addItems(dm, n.constData(), 32, items);
        }
        int p32 = -1, p36 = -1;
        dm.pagecount(2, p32, p36);
        EXPECT_EQ(p32, pages) << items;
    }
}

TEST(Tables, AnnexRowWithoutItsWorker)
{
    test::MessageRecorder rec;
    Tdm56 dm;
    addWorker(dm, 36, "01234567");
    // The worker's article 36 goes to this row although it was stored as 32.
    addItems(dm, "1234567", 32, 1);  // the same worker, compared as a number
    addItems(dm, "99999999", 36, 1); // no such worker: counted as stored
    int p32 = -1, p36 = -1;
    // One worker with one item, and one orphan stored as 36: everything falls under article 36,
    // which takes one page.
    dm.pagecount(2, p32, p36);
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.last().plainBox);
    // A plain box naming the number that has no worker.
    EXPECT_EQ(rec.last().text, "DATA ERROR:99999999");
    EXPECT_EQ(p32, 0);
    EXPECT_EQ(p36, 1);
}

TEST(Tables, AnnexRowsOfANumberTwoWorkersShareGoToTheFirstInNumberOrder)
{
    // "01234567" and "1234567" are one number: the worker first in number
    // order gives the article, wherever the rows stand; the annex rows take
    // it, and the article's pages count them.
    struct Case
    {
        const char *name;
        bool zeroFirst; // "01234567" added before "1234567"
    };
    for (const Case c : {Case{"in number order", true}, Case{"the other way", false}}) {
        SCOPED_TRACE(c.name);
        Tdm56 dm;
        if (c.zeroFirst)
            addWorker(dm, 32, "01234567");
        addWorker(dm, 36, "1234567");
        if (!c.zeroFirst)
            addWorker(dm, 32, "01234567");
        // Stored with article 0; whichever of the two equal numbers was added first, the one first
        // in number order gives 32 to every row.
        addItems(dm, "1234567", 0, 13);
        int p32 = -1, p36 = -1;
        dm.pagecount(2, p32, p36);
        EXPECT_EQ(p32, 1);
        EXPECT_EQ(p36, 0);
        for (int r = 0; r < dm.sub.naturalCount(); ++r)
            EXPECT_EQ(dm.sub.rowInt64(r, subcol::art), 32) << r;
    }
}

TEST(Tables, AnnexRowsWithoutTheirWorkersGiveOneMessage)
{
    test::MessageRecorder rec;
    Tdm56 dm;
    addWorker(dm, 32, "01234567");
    addItems(dm, "01234567", 32, 2);
    // Two numbers without a worker, added out of order; the single message lists them ascending,
    // separated by ", ".
    addItems(dm, "99999999", 36, 3);
    addItems(dm, "88888888", 32, 2);
    int p32 = -1, p36 = -1;
    dm.pagecount(2, p32, p36);
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.last().plainBox);
    EXPECT_EQ(rec.last().text, "DATA ERROR:88888888, 99999999");
    // The worker's 2 items and the orphan 88888888's 2 items, both under article 32, fit on one
    // page.
    EXPECT_EQ(p32, 1);
}

TEST(Tables, StaffFieldsShowSignedAmounts)
{
    Tdm56 dm;
    dm.staff.append();
    // -123450 hundredths is -1234.50, shown with a thousands separator; in edit text the separator
    // goes, and 1.50 is edited as "1.5".
    dm.staff.setCurrency(staffcol::rend, Currency::fromHundredths(-123450));
    dm.staff.setCurrency(staffcol::sub1, Currency::fromHundredths(150));
    dm.staff.post();
    EXPECT_EQ(dm.staffrend.displayText(), "-1,234.50");
    EXPECT_EQ(dm.staffrend.editText(), "-1234.50");
    EXPECT_EQ(dm.staffsub1.editText(), "1.5");
    EXPECT_EQ(dm.staffnmc.displayLabel(), QString::fromUtf8("中文姓名"));
    EXPECT_EQ(dm.staffcntb.editMask(), "00000000");
    // The name column was never set, so it shows nothing.
    EXPECT_TRUE(dm.staffnmc.displayText().isEmpty());
}

TEST(Tables, FilterHandlerFollowsArtFilter)
{
    Tdm56 dm;
    addWorker(dm, 32, "1");
    addWorker(dm, 36, "2");
    dm.staff.setFiltered(true);
    EXPECT_EQ(dm.staff.recordCount(), 2) << "artfilter 0 accepts every row";
    // artfilter is shared by every table, so it is saved and put back before the end.
    const std::uint8_t saved = artfilter;
    artfilter = 36;
    // The filter is switched off and on again so that the new artfilter is applied to the rows.
    dm.staff.setFiltered(false);
    dm.staff.setFiltered(true);
    EXPECT_EQ(dm.staff.recordCount(), 1);
    artfilter = saved;
}
