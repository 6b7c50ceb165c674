// The data-entry window driven through its controls, offscreen: pages, the
// totals grid, typing and leaving a field, saving, removing and the exit
// question.
#include "workbench/ur5r6form.h"
#include "interchange/checkflow.h"
#include "interchange/exportflow.h"
#include "printing/repdtl.h"

#include "components/curredit.h"
#include "components/dateedit.h"
#include "components/kitctrls.h"
#include "../printing/pdfcheck.h"
#include "../printing/printfixture.h"
#include "entryform.h"
#include "failinglook.h"
#include "msgrecorder.h"
#include "shared/big5.h"
#include "shared/pubvar.h"
#include "shared/r5r6data.h"
#include "tempdir.h"
#include "whenmodal.h"
#include "workbench/anexo.h"
#include "workbench/dlgsearch.h"
#include "workbench/modtaxer.h"
#include "components/kitgrdcpt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

using namespace r56;
using r56::test::b5;

static void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }

namespace {

void key(QWidget *w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(w, &release);
}

void type(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        const int k = c.isDigit() ? Qt::Key_0 + c.digitValue()
            : c == QLatin1Char('.') ? Qt::Key_Period
            : c == QLatin1Char('/') ? Qt::Key_Slash
                                    : Qt::Key_A + (c.toUpper().unicode() - 'A');
        key(w, k, Qt::NoModifier, QString(c));
    }
}

void addWorker(int art, const QByteArray &cntb, const QByteArray &nmc, const QByteArray &nmp,
               Currency rend, int level = 4, std::int64_t selo = 0, const char *leave = "00000000",
               Currency sub1 = {}, Currency rimp = {})
{
    MemTable &t = dm56.staff;
    t.append();
    t.setInteger(staffcol::art, art);
    t.setString(staffcol::emptype, " ");
    t.setString(staffcol::cntb, cntb);
    t.setString(staffcol::nmc, nmc);
    t.setString(staffcol::nmp, nmp);
    t.setCurrency(staffcol::rend, rend);
    t.setString(staffcol::rexp, " ");
    t.setCurrency(staffcol::sub1, sub1);
    t.setCurrency(staffcol::rimp, rimp);
    t.setInteger(staffcol::selo, selo);
    t.setString(staffcol::leavedate, leave);
    t.setInteger(staffcol::level, level);
    t.post();
}

using test::whenModal;

// Messages recorded as by the recorder, each also shown as a real modal
// window that takes the focus and closes once it is up: the window then
// loses and regains its activation as it does in the program.
class ModalMessages : public test::MessageRecorder
{
public:
    int showMessage(const QString &caption, const QString &text, int kind) override
    {
        const int r = test::MessageRecorder::showMessage(caption, text, kind);
        if (kind != mkWait)
            runModal();
        return r;
    }
    int messageBox(const QString &text, const QString &caption, int buttons) override
    {
        const int r = test::MessageRecorder::messageBox(text, caption, buttons);
        runModal();
        return r;
    }
    int shown = 0;

private:
    void runModal()
    {
        // The window that was active gets the activation back once the
        // message has closed, as the desktop gives it back.
        QDialog d;
        auto *b = new QPushButton(QStringLiteral("OK"), &d);
        b->setDefault(true);
        b->setFocus();
        whenModal(&d, [&d] { d.accept(); });
        QPointer<QWidget> previous = QApplication::activeWindow();
        d.exec();
        if (previous)
            previous->activateWindow();
        ++shown;
    }
};

// Sends a key as the keyboard would: to the widget that has the focus.
void press(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {})
{
    QWidget *w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    key(w, k, mods, text);
    QApplication::processEvents();
}

void typeFocused(const QString &text)
{
    for (QChar c : text) {
        QWidget *w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        type(w, QString(c));
    }
    QApplication::processEvents();
}

// Lets pending focus changes and posted work run.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A click with the mouse: the press gives the focus as the widget's policy
// says, the release presses a button.
void click(QWidget *w)
{
    // A box on its mark: the middle of a wide one may lie past its text.
    const bool box = qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, box ? QPoint(6, w->height() / 2) : w->rect().center());
    settle();
}

// The focused field's text all selected, by the keys.
void selectAllByKeys()
{
    press(Qt::Key_End);
    press(Qt::Key_Home, Qt::ShiftModifier);
}

// Into a field by a click, its text all selected by the keys and replaced.
void clickAndType(QWidget *field, const QString &text)
{
    click(field);
    selectAllByKeys();
    if (text.isEmpty())
        press(Qt::Key_Backspace);
    else
        typeFocused(text);
}

QImage look(QWidget *w) { return w->grab().toImage(); }

// Runs `fn` when `w` is shown (a window the test expects never to see).
class OnShow : public QObject
{
public:
    OnShow(QWidget *w, std::function<void()> fn) : m_fn(std::move(fn)) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show && m_fn)
            std::exchange(m_fn, nullptr)();
        return false;
    }

private:
    std::function<void()> m_fn;
};

// Into `field` by a click, its text replaced by `text` from the keys (an
// empty text: the old one deleted), and out again to a neighbour.
template <typename Edit> void retype(Edit *field, const QString &text)
{
    clickAndType(field, text);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
}

class EntryWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = {dtaname, axaname, axcname, cmpname};
        savedRec = cmpfile;
        dtaname = dir.filePath(QStringLiteral("d.dta"));
        axaname = dir.filePath(QStringLiteral("d.axa"));
        axcname = dir.filePath(QStringLiteral("d.axc"));
        cmpname = dir.filePath(QStringLiteral("d.cmp"));
        cmpfile = TCmpFile{};
        cmpfile.firsthalf = 1;
        cmpfile.block.setCompid("12345678");
        cmpfile.block.setEano(2010);
        cmpfile.block.setCompname("COMPANHIA DE TESTE");
        dm56.staff.setIndexFieldNames(QString());
        dm56.staff.emptyTable();
        dm56.sub.emptyTable();
        dm56.exp.emptyTable();
    }
    void TearDown() override
    {
        dm56.staff.emptyTable();
        dm56.sub.emptyTable();
        dm56.exp.emptyTable();
        dtaname = saved[0];
        axaname = saved[1];
        axcname = saved[2];
        cmpname = saved[3];
        cmpfile = savedRec;
    }
    // n workers of article 32, names "W01".. so that the order keeps them
    // as numbered; worker i earns i x 100.25.
    void workers(int n)
    {
        for (int i = 1; i <= n; ++i)
            addWorker(32, QByteArray::number(10000000 + i), QByteArray(),
                      QByteArray("W") + QByteArray::number(i).rightJustified(2, '0'),
                      Currency::fromHundredths(10025LL * i));
    }
    // As the main window's update step prepares it.
    void open(Tr5r6f &f)
    {
        test::openAsUpdated(f);
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    QStringList saved;
    TCmpFile savedRec;
    test::MessageRecorder msgs;
};

TEST_F(EntryWindow, LaysOutColumnsAndFontSizes)
{
    workers(3);
    Tr5r6f f;
    open(f);
    f.xpnl0->resize(620, f.xpnl0->height());
    f.xpnl0Resize();
    EXPECT_EQ(f.ltxtidx->width(), 42);
    EXPECT_EQ(f.ltxtart->width(), 42);
    EXPECT_EQ(f.ltxtcntb->width(), 84);
    EXPECT_EQ(f.ltxtrnd->width(), 127);
    EXPECT_EQ(f.ltxtexp->width(), 54);
    EXPECT_EQ(f.ltxtsub->width(), 108);
    EXPECT_EQ(f.ltxtimp->width(), 108);
    EXPECT_EQ(f.ltxtldt->width(), 150);
    // The rows take the columns of the header.
    EXPECT_EQ(f.xttl(1)->x(), f.ltxtrnd->x());
    EXPECT_EQ(f.xttl(1)->width(), 127);
    EXPECT_EQ(f.xsub(1)->width(), 108 - 22);

    f.N12->trigger();
    EXPECT_EQ(f.xpnl0->height(), 105);
    EXPECT_EQ(f.xttl(1)->parentWidget()->height(), 63);
    EXPECT_EQ(f.xttl(1)->height(), 28);
    EXPECT_EQ(f.xttl(1)->y(), 31);
    EXPECT_EQ(f.xttl(1)->font().pointSize(), 13);
    EXPECT_EQ(f.xttl(2)->parentWidget()->y(), 63);

    f.N800x6001->trigger();
    EXPECT_EQ(f.geometry(), QRect(0, 0, 800, 600));
    EXPECT_FALSE(f.isMaximized());
}

TEST_F(EntryWindow, PagesOfTenWithTotalsCarriedForward)
{
    workers(23);
    Tr5r6f f;
    open(f);
    EXPECT_EQ(f.pages, 3);
    EXPECT_EQ(f.pg_npg->text(), QStringLiteral("3"));
    EXPECT_EQ(f.reccnt->text(), QStringLiteral("23"));
    EXPECT_EQ(f.rowsshown, 10);
    EXPECT_EQ(f.idx(10)->text(), QStringLiteral("10"));
    EXPECT_EQ(f.xcnm(1)->text(), QStringLiteral("W01"));
    EXPECT_FALSE(f.btfirst->isEnabled());
    // Page 1: 100.25 x (1 + .. + 10) = 5,513.75, carried the same.
    EXPECT_EQ(f.totalCell(0, 1), QStringLiteral("5,513.75"));
    EXPECT_EQ(f.totalCell(1, 1), QStringLiteral("5,513.75"));

    click(f.btdown);
    EXPECT_EQ(f.page, 1);
    EXPECT_EQ(f.idx(1)->text(), QStringLiteral("11"));
    EXPECT_EQ(f.edgotopage->text(), QStringLiteral("2"));

    click(f.btlast);
    EXPECT_EQ(f.page, 2);
    EXPECT_EQ(f.rowsshown, 3);
    EXPECT_TRUE(f.xttl(3)->isEnabled());
    EXPECT_FALSE(f.xttl(4)->isEnabled());
    EXPECT_TRUE(f.idx(4)->text().isEmpty());
    EXPECT_FALSE(f.btlast->isEnabled());
    // 100.25 x (21 + 22 + 23) and x (1 + .. + 23).
    EXPECT_EQ(f.totalCell(0, 1), QStringLiteral("6,616.50"));
    EXPECT_EQ(f.totalCell(1, 1), QStringLiteral("27,669.00"));
    click(f.btdown); // nothing beyond the last page
    EXPECT_EQ(f.page, 2);

    // The page edit takes digits only; 0 is the first page, 999 the last.
    clickAndType(f.edgotopage, QStringLiteral("0"));
    press(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_EQ(f.edgotopage->text(), QStringLiteral("0"));
    press(Qt::Key_Return);
    EXPECT_EQ(f.page, 0);
    clickAndType(f.edgotopage, QStringLiteral("999"));
    press(Qt::Key_Return);
    EXPECT_EQ(f.page, 2);
    EXPECT_EQ(f.edgotopage->text(), QStringLiteral("3"));
}

// Only what types a character is filtered in the page edit: the keys that
// move the cursor and Delete keep their meaning, so a page number can be
// corrected where it stands.
TEST_F(EntryWindow, ThePageEditKeepsItsEditingKeys)
{
    workers(23);
    Tr5r6f f;
    open(f);
    clickAndType(f.edgotopage, QStringLiteral("123"));
    press(Qt::Key_Home);
    key(f.edgotopage, Qt::Key_End);
    key(f.edgotopage, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    EXPECT_EQ(f.edgotopage->text(), QStringLiteral("12"));
    key(f.edgotopage, Qt::Key_Home);
    key(f.edgotopage, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
    EXPECT_EQ(f.edgotopage->text(), QStringLiteral("2"));
    key(f.edgotopage, Qt::Key_Right);
    key(f.edgotopage, Qt::Key_Left, Qt::ShiftModifier);
    type(f.edgotopage, QStringLiteral("3"));
    EXPECT_EQ(f.edgotopage->text(), QStringLiteral("3"));
    // A control character (Ctrl+A) types nothing and changes nothing.
    key(f.edgotopage, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    EXPECT_EQ(f.edgotopage->text(), QStringLiteral("3"));
    key(f.edgotopage, Qt::Key_Return);
    EXPECT_EQ(f.page, 2);
}

TEST_F(EntryWindow, AnEmptyTableShowsOneEmptyPage)
{
    Tr5r6f f;
    open(f);
    EXPECT_EQ(f.pages, 0);
    EXPECT_EQ(f.rowsshown, 0);
    for (int r = 1; r <= 10; ++r)
        EXPECT_FALSE(f.xttl(r)->isEnabled()) << r;
    EXPECT_EQ(f.totalCell(0, 1), QStringLiteral("0.00"));
    click(f.btdown);
    click(f.btlast);
    EXPECT_EQ(f.page, 0);
}

TEST_F(EntryWindow, RowsShowOriginNamesAndLeaveDateLock)
{
    const QByteArray fw("\xA1\x40", 2);
    addWorker(32, "10000001", b5("陳大文"), "CHAN TAI MAN", Currency::fromUnits(1), 4, 1, "15/06/2004");
    addWorker(32, "10000002", fw + fw, "LEI", Currency::fromUnits(1), 5, 1, "15/06/2004");
    Tr5r6f f;
    open(f);
    EXPECT_EQ(f.xcnm(1)->text(), QStringLiteral("陳大文 － CHAN TAI MAN"));
    EXPECT_EQ(f.xcnm(2)->text(), QStringLiteral("LEI"));
    EXPECT_TRUE(f.xdtl(1)->readOnly());
    EXPECT_FALSE(f.xdtl(2)->readOnly());
    EXPECT_EQ(f.xdtl(2)->date(), encodeDate(2004, 6, 15));
    // Only the user's own worker can be changed or removed.
    click(f.xttl(1));
    EXPECT_FALSE(f.btremove->isEnabled());
    EXPECT_FALSE(f.mnudelete->isEnabled());
    click(f.xttl(2));
    EXPECT_TRUE(f.btremove->isEnabled());
    EXPECT_TRUE(f.btmodify->isEnabled());
    // Header: no Chinese employer name, so the Portuguese one alone.
    EXPECT_TRUE(f.nmcad->text().startsWith(QStringLiteral("COMPANHIA DE TESTE")));
    EXPECT_FALSE(f.nmcad->text().contains(QLatin1Char('\n')));
    EXPECT_EQ(f.nocada->text(), QStringLiteral("12345678"));
    EXPECT_EQ(f.ano->text(), QStringLiteral("2010"));
}

TEST_F(EntryWindow, TypingAnAmountAndLeavingUpdatesRowAndTotals)
{
    workers(15);
    Tr5r6f f;
    open(f);
    click(f.btdown); // page 2: workers 11..15
    const QString carriedBefore = f.totalCell(1, 1);

    // Through the focus: into the total of row 1, type, go on to the next field.
    click(f.xttl(1));
    ASSERT_EQ(QApplication::focusWidget(), f.xttl(1));
    EXPECT_EQ(f.row, 1);
    clickAndType(f.xttl(1), QStringLiteral("1202.75")); // 1,102.75 + 100.00
    press(Qt::Key_Tab);

    EXPECT_TRUE(f.modified);
    dm56.staff.setRecNo(11);
    EXPECT_EQ(dm56.staff.asCurrency(staffcol::rend).raw(), 12027500);
    // Page 2 was 100.25 x (11 + .. + 15) = 6,516.25; carried 12,030.00.
    EXPECT_EQ(carriedBefore, QStringLiteral("12,030.00"));
    EXPECT_EQ(f.totalCell(0, 1), QStringLiteral("6,616.25"));
    EXPECT_EQ(f.totalCell(1, 1), QStringLiteral("12,130.00"));
    // Back on page 1 the carried sum is page 1's alone; page 2 keeps the rise.
    click(f.btup);
    EXPECT_EQ(f.totalCell(1, 1), QStringLiteral("5,513.75"));
    click(f.btdown);
    EXPECT_EQ(f.totalCell(1, 1), QStringLiteral("12,130.00"));
    EXPECT_TRUE(msgs.empty());

    // A value typed and not yet left is stored before a page button moves on.
    clickAndType(f.xttl(2), QStringLiteral("1"));
    click(f.btup);
    EXPECT_EQ(f.page, 0);
    dm56.staff.setRecNo(12);
    EXPECT_EQ(dm56.staff.asCurrency(staffcol::rend), Currency::fromUnits(1));
}

TEST_F(EntryWindow, CtrlPageDownStoresTheFieldAndTurnsThePage)
{
    workers(12);
    Tr5r6f f;
    open(f);
    clickAndType(f.xttl(2), QStringLiteral("4"));
    press(Qt::Key_PageDown); // plain: checked, nothing else
    EXPECT_EQ(f.page, 0);
    press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(f.page, 1);
    EXPECT_EQ(f.row, 2);
    EXPECT_EQ(QApplication::focusWidget(), f.xttl(2));
    dm56.staff.setRecNo(2);
    EXPECT_EQ(dm56.staff.asCurrency(staffcol::rend), Currency::fromUnits(4));
    EXPECT_EQ(f.totalCell(1, 1), QStringLiteral("7,623.00")); // 100.25 x 78 - 200.50 + 4
}

TEST_F(EntryWindow, RefusedFieldsKeepTheStoredValues)
{
    addWorker(32, "10000001", "", "A", Currency::fromUnits(1000), 4, 0, "00000000",
              Currency::fromUnits(900));
    Tr5r6f f;
    open(f);
    // Total below the non-taxable income.
    clickAndType(f.xttl(1), QStringLiteral("800"));
    press(Qt::Key_Tab);
    settle();
    ASSERT_FALSE(msgs.empty());
    EXPECT_TRUE(msgs.last().text.contains(QStringLiteral("總金錢收益少於不屬課稅收益")));
    EXPECT_EQ(f.xttl(1)->value(), Currency::fromUnits(1000));
    EXPECT_FALSE(f.modified);

    // Tax paid equal to the total; then a whole tax, its fraction cut.
    clickAndType(f.ximp(1), QStringLiteral("1000"));
    press(Qt::Key_Tab);
    settle();
    EXPECT_TRUE(msgs.last().text.contains(QStringLiteral("已繳稅款大於或等於總金錢收益")));
    EXPECT_EQ(f.ximp(1)->value(), Currency());

    // A leave date after the declaration year.
    const int before = int(msgs.messages.size());
    clickAndType(f.xdtl(1), QStringLiteral("31122011"));
    press(Qt::Key_Tab);
    settle();
    EXPECT_EQ(int(msgs.messages.size()), before + 1);
    EXPECT_TRUE(msgs.last().text.startsWith(QStringLiteral("離職日期不正確")));
    EXPECT_EQ(f.xdtl(1)->date(), EmptyDate);
    clickAndType(f.xdtl(1), QStringLiteral("01011910"));
    press(Qt::Key_Tab);
    settle();
    EXPECT_TRUE(f.modified);
    dm56.staff.setRecNo(1);
    EXPECT_EQ(dm56.staff.asString(staffcol::leavedate), QByteArray("01/01/1910"));
    EXPECT_EQ(dm56.staff.asCurrency(staffcol::rend), Currency::fromUnits(1000));
}

TEST_F(EntryWindow, KeysMoveBetweenRowsAndF4IsDiscarded)
{
    workers(3);
    Tr5r6f f;
    open(f);
    click(f.xttl(1));
    key(f.xttl(1), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), f.xttl(1));
    key(f.xttl(1), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), f.xttl(2));
    key(f.xttl(2), Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), f.xttl(3));
    key(f.xttl(3), Qt::Key_Down); // the last filled row
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), f.xttl(3));
    key(f.xttl(3), Qt::Key_Left, Qt::ControlModifier); // not out of the total
    EXPECT_EQ(QApplication::focusWidget(), f.xttl(3));
    key(f.xttl(3), Qt::Key_Home, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), f.xttl(1));
    // Ctrl+Right walks the row's fields; not past the leave date.
    key(f.xttl(1), Qt::Key_Right, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), f.xexp(1));

    // The income-in-kind mark takes "X" (from "x") and blank only.
    ASSERT_EQ(QApplication::focusWidget(), f.xexp(1));
    type(f.xexp(1), QStringLiteral("q"));
    EXPECT_EQ(f.xexp(1)->text(), QStringLiteral(" "));
    type(f.xexp(1), QStringLiteral("x"));
    EXPECT_EQ(f.xexp(1)->text(), QStringLiteral("X"));
    key(f.xexp(1), Qt::Key_F4);
    press(Qt::Key_Tab);
    EXPECT_TRUE(f.modified);
    dm56.staff.setRecNo(1);
    EXPECT_EQ(dm56.staff.asString(staffcol::rexp), QByteArray("X"));
}

TEST_F(EntryWindow, SaveWritesTheTablesAndShowsThePageAgain)
{
    workers(20);
    Tr5r6f f;
    open(f);
    click(f.btlast);
    clickAndType(f.xttl(10), QStringLiteral("5"));
    press(Qt::Key_Tab);
    ASSERT_TRUE(f.modified);
    click(f.btsave);
    EXPECT_FALSE(f.modified);
    EXPECT_TRUE(QFile::exists(dtaname));
    EXPECT_TRUE(QFile::exists(axaname));
    EXPECT_TRUE(QFile::exists(axcname));
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.last().caption, QStringLiteral("存檔(Registar)"));
    EXPECT_EQ(f.page, 1);
    EXPECT_EQ(f.row, 10);
    // The focus is back in the total of the row, which shows its hint.
    EXPECT_EQ(QApplication::focusWidget(), f.xttl(10));
    EXPECT_GT(cmpfile.dtupdate, 0);
    EXPECT_EQ(cmpfile.block.stafforder(), QByteArray("art;nmp;cntb"));

    Tdm56 back;
    ASSERT_TRUE(back.loadstaff(dtaname));
    back.staff.setIndexFieldNames(QStringLiteral("art;nmp;cntb"));
    back.staff.setRecNo(20);
    EXPECT_EQ(back.staff.asCurrency(staffcol::rend), Currency::fromUnits(5));

    f.Save1->trigger(); // the short cut and the auto-save: no message
    EXPECT_EQ(msgs.last().caption, QStringLiteral("存檔(Registar)"));
    EXPECT_EQ(f.stbar->toPlainText(), QStringLiteral("存檔完成"));
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 900000);

    f.Timer1Timer();
    EXPECT_TRUE(f.stbar->toPlainText().startsWith(QStringLiteral("自動存檔完成,下次存檔時間為")));
    // Unticked, the timer stops at the next save.
    click(f.autosave);
    EXPECT_FALSE(f.autosave->isChecked());
    EXPECT_TRUE(f.Timer1->isActive());
    f.Save1->trigger();
    EXPECT_FALSE(f.Timer1->isActive());
}

TEST_F(EntryWindow, AFailedSaveKeepsTheChangesMarked)
{
    workers(2);
    Tr5r6f f;
    open(f);
    clickAndType(f.xttl(1), QStringLiteral("7"));
    press(Qt::Key_Tab);
    dtaname = dir.filePath(QStringLiteral("gone/d.dta"));
    msgs.messages.clear();
    click(f.btsave);
    EXPECT_TRUE(f.modified);
    EXPECT_TRUE(msgs.anyTextContains(QStringLiteral("儲存檔案資料失效")));
    EXPECT_FALSE(msgs.anyTextContains(QStringLiteral("資料儲存完成")));
    EXPECT_EQ(cmpfile.dtupdate, 0);
    EXPECT_EQ(f.stbar->toPlainText(), QStringLiteral("存檔失敗 (Falha ao registar)"));
}

TEST_F(EntryWindow, RemovesAUserWorkerWithHisAnnexRows)
{
    workers(2);
    addWorker(32, "10000099", "", "ZZ", Currency::fromUnits(50), 5);
    for (const char *code : {"A0001", "A0002", "A0003"})
        dm56.sub.appendRecord({MemValue("10000099"), MemValue(code), MemValue(Currency::fromUnits(1)), MemValue(32)});
    dm56.sub.appendRecord({MemValue("10000001"), MemValue("A0001"), MemValue(Currency::fromUnits(1)), MemValue(32)});
    Tr5r6f f;
    open(f);
    ASSERT_EQ(f.xcntb(3)->text(), QStringLiteral("10000099"));
    click(f.xttl(3));
    ASSERT_TRUE(f.mnudelete->isEnabled());
    msgs.answer(3); // "否 (Nao)"
    click(f.btremove);
    EXPECT_EQ(dm56.staff.recordCount(), 3);
    msgs.answer(1);
    click(f.btremove);
    EXPECT_EQ(msgs.last().caption, QStringLiteral("刪除僱員(Cancelamento do Empregado)"));
    EXPECT_EQ(dm56.staff.recordCount(), 2);
    EXPECT_EQ(dm56.sub.recordCount(), 1);
    EXPECT_EQ(f.reccnt->text(), QStringLiteral("2"));
    EXPECT_EQ(f.rowsshown, 2);
    EXPECT_TRUE(f.modified);
    // An authority worker cannot be removed.
    click(f.xttl(1));
    click(f.btremove);
    EXPECT_EQ(dm56.staff.recordCount(), 2);
}

TEST_F(EntryWindow, ExitAsksWhenChangesAreUnsaved)
{
    workers(2);
    Tr5r6f f;
    open(f);
    click(f.btexit); // nothing changed: closes at once
    EXPECT_TRUE(msgs.empty());
    EXPECT_FALSE(f.isVisible());

    open(f);
    clickAndType(f.xttl(1), QStringLiteral("9"));
    press(Qt::Key_Tab);
    msgs.answer(3);
    click(f.btexit);
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.last().caption, QStringLiteral("注意 (Atencao)"));
    EXPECT_EQ(msgs.last().kind, int(mkYesNo));
    EXPECT_TRUE(f.isVisible());
    msgs.answer(1);
    click(f.btexit);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.modified); // read by the main window, which reloads the tables
}

TEST_F(EntryWindow, ExitButtonIgnoresAFieldNotLeftButCtrlAltXCommitsIt)
{
    workers(2);
    Tr5r6f f;
    open(f);
    clickAndType(f.xttl(1), QStringLiteral("3"));
    click(f.btexit);
    EXPECT_TRUE(msgs.empty());
    EXPECT_FALSE(f.modified);
    dm56.staff.setRecNo(1);
    EXPECT_EQ(dm56.staff.asCurrency(staffcol::rend), Currency::fromHundredths(10025));

    open(f);
    clickAndType(f.xttl(1), QStringLiteral("3"));
    msgs.answer(3);
    f.Exit1->trigger();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.last().caption, QStringLiteral("注意 (Atencao)"));
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.modified);
}

TEST_F(EntryWindow, SearchesByNumberAndName)
{
    workers(12);
    Tr5r6f f;
    Tfsearch search(&f);
    open(f);
    // The Portuguese name: a prefix, letter case ignored.
    whenModal(&search, [] {
        clickAndType(fsearch->obj, QStringLiteral("w12"));
        click(fsearch->BitBtn1);
    });
    f.N8->trigger();
    EXPECT_EQ(f.page, 1);
    EXPECT_EQ(f.row, 2);
    EXPECT_TRUE(msgs.empty());
    EXPECT_EQ(fsearch->kittitle->formCaption(), f.N8->text());

    // The taxpayer number must be equal, not a prefix.
    whenModal(&search, [] {
        clickAndType(fsearch->obj, QStringLiteral("1000000"));
        click(fsearch->BitBtn1);
    });
    f.N4->trigger();
    ASSERT_FALSE(msgs.empty());
    EXPECT_TRUE(msgs.last().text.startsWith(QStringLiteral("找不到符合條件的記錄")));
    EXPECT_EQ(f.page, 1); // the page shown stays
    whenModal(&search, [] {
        clickAndType(fsearch->obj, QStringLiteral("10000003"));
        click(fsearch->BitBtn1);
    });
    f.N4->trigger();
    EXPECT_EQ(f.page, 0);
    EXPECT_EQ(f.row, 3);
}

TEST_F(EntryWindow, AddCancelledAndNameChangeMovesTheWorker)
{
    workers(11);
    addWorker(32, "10000099", "", "ZZ", Currency::fromUnits(7), 5);
    Tr5r6f f;
    Tfmodtaxer taxer(&f);
    open(f);
    ASSERT_EQ(f.pages, 2);

    whenModal(&taxer, [] { click(fmodtaxer->btcancel); });
    click(f.btnew);
    EXPECT_EQ(dm56.staff.recordCount(), 12);
    EXPECT_EQ(f.pages, 2);
    EXPECT_FALSE(f.modified);
    EXPECT_EQ(dm56.staff.indexFieldNames(), QStringLiteral("art;nmp;cntb"));

    // "ZZ" is record 12, row 2 of page 2; renamed "AA" it comes first.
    click(f.btdown);
    click(f.xttl(2));
    ASSERT_TRUE(f.btmodify->isEnabled());
    whenModal(&taxer, [] {
        clickAndType(fmodtaxer->edptnm, QStringLiteral("AA"));
        click(fmodtaxer->btsave);
    });
    click(f.btmodify);
    EXPECT_TRUE(f.modified);
    EXPECT_EQ(f.page, 0);
    EXPECT_EQ(f.row, 1);
    EXPECT_EQ(f.xcnm(1)->text(), QStringLiteral("AA"));
    // Page 1 now holds ZZ's 7.00 and W01..W09.
    EXPECT_EQ(f.totalCell(0, 1), QStringLiteral("4,518.25"));
}

TEST_F(EntryWindow, AnAddedWorkerIsShownWhereTheOrderPutsHim)
{
    workers(10);
    Tr5r6f f;
    Tfmodtaxer taxer(&f);
    open(f);
    ASSERT_EQ(f.pages, 1);
    whenModal(&taxer, [] {
        press(Qt::Key_Down); // the article, which has the keyboard: 32
        clickAndType(fmodtaxer->edconno, QStringLiteral("12345678"));
        clickAndType(fmodtaxer->edptnm, QStringLiteral("WZ"));
        click(fmodtaxer->btsave);
    });
    click(f.btnew);
    ASSERT_EQ(dm56.staff.recordCount(), 11);
    EXPECT_TRUE(f.modified);
    EXPECT_EQ(f.pages, 2);
    EXPECT_EQ(f.reccnt->text(), QStringLiteral("11"));
    EXPECT_EQ(f.page, 1);
    EXPECT_EQ(f.row, 1);
    EXPECT_EQ(f.xcntb(1)->text(), QStringLiteral("12345678"));
    EXPECT_EQ(f.xcnm(1)->text(), QStringLiteral("WZ"));
    EXPECT_EQ(f.focusWidget(), f.xttl(1)); // the window's own, once active again
    dm56.staff.setRecNo(11);
    EXPECT_EQ(dm56.staff.asInteger(staffcol::level), 5);
    EXPECT_EQ(dm56.staff.asInteger(staffcol::art), 32);
    EXPECT_EQ(dm56.staff.indexFieldNames(), QStringLiteral("art;nmp;cntb"));
}

// A name typed in the record dialog is stored as typed, one read from the
// authority's file padded with blanks to 40: the two stand where the
// exported file (every name padded) puts them, so the list code printed is
// the code the check computes on the exported files, and the pages show the
// workers in the file's order.
TEST_F(EntryWindow, ATypedNameStandsWhereTheSameNameReadFromAFileDoes)
{
    const QString savedStart = startdir;
    startdir = dir.path();
    cmpfile.block.setCompid("5012345A");
    cmpfile.block.setPeriodpair("01120000");
    ASSERT_TRUE(writecmp(cmpfile));
    // A number of the article with its check digit (the authority's range
    // for article 36).
    const auto number = [](const char *first7, int art) {
        for (char d = '0'; d <= '9'; ++d) {
            const QByteArray n = QByteArray(first7) + d;
            if (chktaxno(n, art) == 0 && chkdigit(n))
                return n;
        }
        return QByteArray();
    };
    // As the import stores them: the names padded to their field.
    addWorker(32, number("3000001", 32), QByteArray(), big5::pad("D'ALMEIDA, ANA MARIA", 40),
              Currency::fromUnits(2000), 4, 0, "00000000", {}, Currency::fromUnits(20));
    addWorker(32, number("3000002", 32), QByteArray(), big5::pad("DA SILVA", 40), Currency::fromUnits(3000));
    addWorker(36, number("5900001", 36), QByteArray(), big5::pad("O'NEILL", 40), Currency::fromUnits(4000), 4,
              0, "00000000", {}, Currency::fromUnits(40));
    addWorker(36, number("5900002", 36), QByteArray(), big5::pad("OLIVEIRA", 40), Currency::fromUnits(5000));
    struct Typed
    {
        int downs; // the article chosen by the keys: once 32, twice 36
        QByteArray cntb;
        QString nmp;
    };
    const Typed typed[] = {{1, "38999998", QStringLiteral("DALMEIDA, ANA MARIA")},
                           {2, number("5900003", 36), QStringLiteral("ONEILL")}};
    {
        Tr5r6f f;
        Tfmodtaxer taxer(&f);
        open(f);
        for (const Typed &t : typed) {
            ASSERT_FALSE(t.cntb.isEmpty());
            whenModal(&taxer, [&t] {
                for (int i = 0; i < t.downs; ++i)
                    press(Qt::Key_Down); // the article has the keyboard
                clickAndType(fmodtaxer->edconno, QString::fromLatin1(t.cntb));
                clickAndType(fmodtaxer->edptnm, t.nmp);
                click(fmodtaxer->btsave);
            });
            click(f.btnew);
            ASSERT_EQ(f.focusWidget(), f.xttl(f.row));
            typeFocused(QStringLiteral("1000"));
            press(Qt::Key_Tab);
        }
        click(f.btsave);
        ASSERT_FALSE(f.modified);

        // Exported as the next open reads the declaration.
        Tdm56 saved;
        ASSERT_TRUE(saved.loadstaff(dtaname));
        ASSERT_EQ(saved.staff.recordCount(), 6);
        ASSERT_TRUE(dm56.loadstaff(dtaname));
        dm56.loadsub(axaname, false);
        ExportFlow ex;
        ASSERT_TRUE(ex.writeexportfiles());
        QList<QByteArray> exported;
        for (const QByteArray &l : test::readFile(ex.sources().list).split('\n'))
            if (l.size() > 20)
                exported << getfield(l, 3);
        ASSERT_EQ(exported.size(), 6);
        QList<QByteArray> shown;
        for (int r = 1; r <= 6; ++r)
            shown << big5::encode(f.xcntb(r)->text());
        EXPECT_EQ(shown, exported);

        // The codes the check computes on the exported files.
        Tdm56 checked;
        TCmpFile employer;
        checkflow::Checker checker(checked, employer);
        checker.options().itemcodes = QList<QByteArray>();
        checker.options().namebox = false;
        checker.check(ex.sources().list);
        QString checkCodes;
        for (const QString &l : checker.report().plainLines()) {
            EXPECT_FALSE(l.startsWith(QStringLiteral("Line:"))) << l.toStdString(); // a record refused counts not
            if (l.contains(QStringLiteral("(Artigo 32)")))
                checkCodes = l;
        }
        const QRegularExpression codes(QStringLiteral("\\(Artigo 32\\)(\\S{8}).*\\(Artigo 36\\)(\\S{8})"));
        const QRegularExpressionMatch m = codes.match(checkCodes);
        ASSERT_TRUE(m.hasMatch()) << checkCodes.toStdString();

        // The codes printed on the nominal list of each article.
        const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
        qputenv("R56_PRINT_PDF", pdf.toLocal8Bit());
        for (const int art : {32, 36}) {
            SCOPED_TRACE(art);
            repdtl::ListPrintJob job;
            job.dtaname = dtaname;
            job.art32 = art == 32;
            job.art36 = art == 36;
            job.blank = true;
            Tdm56 printed;
            ASSERT_EQ(repdtl::printemployeelist(printed, job, cmpfile), print::Outcome::Printed);
            const QRegularExpressionMatch p =
                QRegularExpression(QStringLiteral("Ver\\. 3\\.2\\((\\S{8})")).match(test::pdfLayoutText(pdf));
            ASSERT_TRUE(p.hasMatch());
            EXPECT_EQ(p.captured(1).toStdString(), m.captured(art == 32 ? 1 : 2).toStdString());
        }
        qunsetenv("R56_PRINT_PDF");
    }
    startdir = savedStart;
}

TEST_F(EntryWindow, TheUpdateStepReloadsTablesLeftUnsaved)
{
    workers(3);
    ASSERT_TRUE(dm56.savestaff(dtaname, true));
    ASSERT_TRUE(dm56.savesub(axaname, true));
    whenModal([] { return static_cast<QWidget *>(r5r6f); }, [this] {
        ASSERT_NE(r5r6f, nullptr);
        EXPECT_EQ(r5r6f->period->text(), QStringLiteral("上半年度"));
        clickAndType(r5r6f->xttl(1), QStringLiteral("1"));
        press(Qt::Key_Tab);
        msgs.answer(1); // leave without saving
        click(r5r6f->btexit);
    });
    EXPECT_EQ(r5r6update(nullptr, QStringLiteral("上半年度")), UpdateEnd::Reloaded);
    EXPECT_EQ(r5r6f, nullptr);
    EXPECT_TRUE(msgs.anyTextContains(QStringLiteral("你剛才進行過的修改還未存檔")));
    dm56.staff.setIndexFieldNames(QStringLiteral("art;nmp;cntb"));
    dm56.staff.first();
    EXPECT_EQ(dm56.staff.asCurrency(staffcol::rend), Currency::fromHundredths(10025));
}

// Unsaved changes are dropped by reading the tables again. Tables that no
// longer read then (a file spoiled meanwhile, a look the medium fails) are
// told and the step says so, so that its caller never leaves them to a save;
// nothing is written over the files.
TEST_F(EntryWindow, TheUpdateStepSaysWhenTheTablesNoLongerRead)
{
    struct Case
    {
        const char *what;
        bool annex;
        bool lookFails;
    };
    const Case cases[] = {
        {"the worker file spoiled", false, false},
        {"the annex file spoiled", true, false},
        {"the look at the worker file fails", false, true},
        {"the look at the annex file fails", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dm56.staff.emptyTable();
        dm56.sub.emptyTable();
        workers(3);
        dm56.sub.appendRecord({"10000001", "A0001", Currency::fromUnits(100), 32});
        ASSERT_TRUE(dm56.savestaff(dtaname, true));
        ASSERT_TRUE(dm56.savesub(axaname, true));
        const QString file = c.annex ? axaname : dtaname;
        const QByteArray before = test::readFile(file);
        std::optional<test::FailingLook> failing;
        whenModal([] { return static_cast<QWidget *>(r5r6f); }, [&] {
            ASSERT_NE(r5r6f, nullptr);
            clickAndType(r5r6f->xttl(1), QStringLiteral("1"));
            press(Qt::Key_Tab);
            if (c.lookFails)
                failing.emplace(platform::LookCall::Look, file, EIO);
            else
                ASSERT_TRUE(test::writeFile(file, "not a table"));
            msgs.messages.clear();
            msgs.answer(1); // leave without saving
            click(r5r6f->btexit);
        });
        EXPECT_EQ(r5r6update(nullptr, QStringLiteral("上半年度")), UpdateEnd::Unreadable);
        ASSERT_FALSE(msgs.empty());
        // The system's reason beneath, where the look failed.
        EXPECT_EQ(msgs.last().text, c.lookFails ? QStringLiteral("讀取檔案資料失效\r\n") + file + QStringLiteral("\r\n")
                                                      + platform::unreadabletext(file, EIO)
                                                : QStringLiteral("讀取檔案資料失效\r\n") + file);
        failing.reset();
        EXPECT_EQ(test::readFile(file), c.lookFails ? before : QByteArray("not a table"));
    }
}

TEST_F(EntryWindow, TheAnnexTotalBecomesTheNonTaxableIncome)
{
    addWorker(32, "10000001", "", "A", Currency(), 4);
    addWorker(32, "10000002", "", "B", Currency::fromUnits(1000), 4);
    Tr5r6f f;
    Tfanexo annex(anexocat::parse("A1\r\nFirst item description\r\nA2\r\nSecond item description\r\n"), &f);
    open(f);
    // No total income yet: nothing opens.
    click(f.rowControl(QStringLiteral("xbtn_"), 1));
    ASSERT_FALSE(msgs.empty());
    EXPECT_TRUE(msgs.last().text.startsWith(QStringLiteral("必須先輸入總收益")));

    whenModal(&annex, [] {
        EXPECT_EQ(fanexo->emptotal, Currency::fromUnits(1000));
        // The second item (the editor's open cell stands on the first).
        press(Qt::Key_Down);
        typeFocused(QStringLiteral("200.00"));
        click(fanexo->btok);
    });
    click(f.rowControl(QStringLiteral("xbtn_"), 2));
    EXPECT_EQ(f.xsub(2)->value(), Currency::fromUnits(200));
    EXPECT_TRUE(f.modified);
    dm56.staff.setRecNo(2);
    EXPECT_EQ(dm56.staff.asCurrency(staffcol::sub1), Currency::fromUnits(200));
    EXPECT_EQ(dm56.sub.recordCount(), 1);
    EXPECT_EQ(f.totalCell(0, 3), QStringLiteral("200.00"));
    EXPECT_TRUE(f.Timer1->isActive()); // auto-save runs again afterwards
}

TEST_F(EntryWindow, TheAnnexTotalGoesToTheWorkerWhoseButtonOpenedIt)
{
    addWorker(32, "10000001", "", "A", Currency::fromUnits(500), 4);
    addWorker(32, "10000002", "", "B", Currency::fromUnits(1000), 4);
    Tr5r6f f;
    Tfanexo annex(anexocat::parse("A1\r\nFirst item description\r\nA2\r\nSecond item description\r\n"), &f);
    open(f);
    whenModal(&annex, [&f] {
        // The window behind hears late of the keyboard coming back to the
        // first worker's field, as a busy desktop may deliver it.
        f.FormActivate();
        f.commonfldenter(f.xttl(1));
        press(Qt::Key_Down);
        typeFocused(QStringLiteral("300.00"));
        click(fanexo->btok);
    });
    click(f.rowControl(QStringLiteral("xbtn_"), 2));
    EXPECT_EQ(f.xsub(2)->value(), Currency::fromUnits(300));
    EXPECT_EQ(f.xsub(1)->value(), Currency());
    dm56.staff.setRecNo(1);
    EXPECT_EQ(dm56.staff.asCurrency(staffcol::sub1), Currency());
    dm56.staff.setRecNo(2);
    EXPECT_EQ(dm56.staff.asCurrency(staffcol::sub1), Currency::fromUnits(300));
}

TEST_F(EntryWindow, TheCarriedTotalsOfALargeDeclarationShowExactlyInTheirCells)
{
    // 10,000 workers at the largest amounts: the totals carried to the last
    // page pass what a Currency holds (some 9,223 such workers). The grid
    // shows them exactly, each inside its cell; a tax typed on that page
    // moves them by its difference.
    test::appendLargestWorkers(dm56.staff, 32, 10000, 10000000);
    // The first worker of the first and of the last page pays a hundredth
    // less tax than he earns: a tax as large as the income is refused when
    // his income is left (the keyboard starts in the first page's first
    // row and leaves it for the last page).
    for (const int rec : {1, 9991}) {
        dm56.staff.setRecNo(rec);
        dm56.staff.edit();
        dm56.staff.setCurrency(staffcol::rimp, test::kLargestAmount - Currency::fromHundredths(1));
        dm56.staff.post();
    }
    Tr5r6f f;
    open(f);
    click(f.btlast);
    ASSERT_EQ(f.page, 999);
    EXPECT_EQ(f.totalCell(0, 1), QStringLiteral("999,999,999,999.90"));
    for (const int c : {1, 3})
        EXPECT_EQ(f.totalCell(1, c), QStringLiteral("999,999,999,999,900.00")) << c;
    EXPECT_EQ(f.totalCell(1, 4), QStringLiteral("999,999,999,999,899.98"));

    retype(f.ximp(1), QStringLiteral("0"));
    settle();
    EXPECT_TRUE(msgs.empty()) << msgs.last().text.toStdString();
    EXPECT_EQ(f.totalCell(0, 4), QStringLiteral("899,999,999,999.91"));
    EXPECT_EQ(f.totalCell(1, 4), QStringLiteral("999,899,999,999,900.00"));
    EXPECT_EQ(f.totalCell(1, 1), QStringLiteral("999,999,999,999,900.00"));

    // On the screen: every total in its own cell. The cells are drawn in
    // the highlight colour with black lines between them and the texts in
    // yellow: no yellow on a line, none in the empty third column.
    // The grid's columns are as wide as the rows' columns, 2 pixels apart.
    QWidget *gpg = f.findChild<QWidget *>(QStringLiteral("gpg"));
    ASSERT_TRUE(gpg);
    const int widths[5] = {f.ltxtart->width(), f.ltxtrnd->width(), f.ltxtexp->width(), f.ltxtsub->width(),
                           f.ltxtimp->width()};
    constexpr int kLine = 2;
    const QImage grid = gpg->grab().toImage();
    ASSERT_FALSE(grid.isNull());
    const qreal dpr = grid.devicePixelRatio();
    const auto yellow = [&](int x, int y) {
        const QColor c = grid.pixelColor(int(x * dpr), int(y * dpr));
        return c.red() > 160 && c.green() > 160 && c.blue() < 100;
    };
    int x = 0;
    int yellowIn[5] = {};
    for (int c = 0; c < 5; ++c) {
        const int w = widths[c];
        for (int y = 0; y < gpg->height(); ++y) {
            for (int px = x; px < x + w; ++px)
                yellowIn[c] += yellow(px, y) ? 1 : 0;
            for (int px = x + w; px < x + w + kLine && px < gpg->width(); ++px)
                EXPECT_FALSE(yellow(px, y)) << "on the line after column " << c << " at " << px << "," << y;
        }
        x += w + kLine;
    }
    EXPECT_EQ(yellowIn[2], 0);
    for (const int c : {0, 1, 3, 4})
        EXPECT_GT(yellowIn[c], 0) << c;
}

// The same window with every message shown as a modal window of its own.
class EntryFocus : public EntryWindow
{
protected:
    ModalMessages modal;
    QString rend(int rec)
    {
        dm56.staff.setRecNo(rec);
        return entryflow::totalText(dm56.staff.asCurrency(staffcol::rend));
    }
};

TEST_F(EntryFocus, ARefusedAmountNeverReachesTheWorker)
{
    workers(12);
    Tr5r6f f;
    open(f);
    const QString pageTotal = f.totalCell(0, 1);
    clickAndType(f.xttl(3), QStringLiteral("999999999999"));
    press(Qt::Key_Tab);
    settle();
    ASSERT_FALSE(modal.empty());
    EXPECT_EQ(modal.last().text, QStringLiteral("Value must be between 0.00 and 99999999999.99"));
    EXPECT_EQ(rend(3), QStringLiteral("300.75"));
    EXPECT_EQ(f.totalCell(0, 1), pageTotal);
    EXPECT_FALSE(f.modified);
    EXPECT_EQ(QApplication::focusWidget(), f.xttl(3));

    // Nor through a save, which commits the field being edited first.
    modal.messages.clear();
    f.Save1->trigger();
    settle();
    ASSERT_FALSE(modal.empty());
    EXPECT_EQ(modal.messages.first().text, QStringLiteral("Value must be between 0.00 and 99999999999.99"));
    EXPECT_EQ(rend(3), QStringLiteral("300.75"));
    EXPECT_EQ(f.totalCell(0, 1), pageTotal);
    EXPECT_EQ(QApplication::focusWidget(), f.xttl(3));
    Tdm56 back;
    ASSERT_TRUE(back.loadstaff(dtaname));
    back.staff.setIndexFieldNames(QStringLiteral("art;nmp;cntb"));
    back.staff.setRecNo(3);
    EXPECT_EQ(back.staff.asCurrency(staffcol::rend), Currency::fromHundredths(30075));

    // Mended, it is taken.
    selectAllByKeys();
    typeFocused(QStringLiteral("400"));
    press(Qt::Key_Tab);
    settle();
    EXPECT_EQ(rend(3), QStringLiteral("400.00"));
    EXPECT_EQ(QApplication::focusWidget(), f.xexp(3));
}

// Every worker's total income by taxpayer number.
QMap<QByteArray, QString> incomes()
{
    QMap<QByteArray, QString> out;
    MemTable &t = dm56.staff;
    const int keep = t.recNo();
    for (t.first(); !t.eof(); t.next())
        out.insert(t.asString(staffcol::cntb), entryflow::totalText(t.asCurrency(staffcol::rend)));
    if (keep > 0)
        t.setRecNo(keep);
    return out;
}

// The desktop gives the activation back to the window once a dialog closed.
void backTo(QWidget &w)
{
    settle();
    if (!w.isActiveWindow())
        w.activateWindow();
    settle();
}

// Types over the focused field's text and leaves it with Tab.
void retype(const QString &text)
{
    selectAllByKeys();
    typeFocused(text);
    press(Qt::Key_Tab);
    settle();
}

TEST_F(EntryFocus, AfterEveryDialogTheKeysGoToTheWorkerOnScreen)
{
    workers(23);
    Tr5r6f f;
    Tfsearch search(&f);
    Tfmodtaxer taxer(&f);
    open(f);
    QMap<QByteArray, QString> want = incomes();
    auto focusIs = [](QWidget *w) { return QApplication::focusWidget() == w; };

    // A search: typed into row 2, then W13 found (page 2, row 3). The value
    // typed first is kept, and the next keys change W13.
    clickAndType(f.xttl(2), QStringLiteral("5"));
    whenModal(&search, [] {
        clickAndType(fsearch->obj, QStringLiteral("W13"));
        click(fsearch->BitBtn1);
    });
    f.N8->trigger();
    backTo(f);
    want["10000002"] = QStringLiteral("5.00");
    EXPECT_EQ(f.page, 1);
    EXPECT_TRUE(focusIs(f.xttl(3)));
    retype(QStringLiteral("7"));
    want["10000013"] = QStringLiteral("7.00");
    EXPECT_EQ(incomes(), want);

    // A search that finds nothing: the field stays where it was.
    click(f.xttl(8));
    whenModal(&search, [] {
        clickAndType(fsearch->obj, QStringLiteral("NOBODY"));
        click(fsearch->BitBtn1);
    });
    f.N8->trigger();
    backTo(f);
    ASSERT_TRUE(modal.last().text.startsWith(QStringLiteral("找不到符合條件的記錄")));
    EXPECT_TRUE(focusIs(f.xttl(8)));
    retype(QStringLiteral("8"));
    want["10000018"] = QStringLiteral("8.00");
    EXPECT_EQ(incomes(), want);

    // An added worker: "WA" sorts after W23, record 24, page 3 row 4.
    whenModal(&taxer, [] {
        press(Qt::Key_Down); // the article, which has the keyboard: 32
        clickAndType(fmodtaxer->edconno, QStringLiteral("12345678"));
        clickAndType(fmodtaxer->edptnm, QStringLiteral("WA"));
        click(fmodtaxer->btsave);
    });
    click(f.btnew);
    backTo(f);
    want["12345678"] = QStringLiteral("0.00");
    EXPECT_EQ(f.page, 2);
    EXPECT_EQ(f.row, 4);
    EXPECT_TRUE(focusIs(f.xttl(4)));
    EXPECT_TRUE(f.btmodify->isEnabled());
    EXPECT_TRUE(f.btremove->isEnabled());
    retype(QStringLiteral("5000"));
    want["12345678"] = QStringLiteral("5,000.00");
    EXPECT_EQ(incomes(), want);

    // An addition cancelled: the field left stays the field.
    ASSERT_TRUE(focusIs(f.xexp(4)));
    whenModal(&taxer, [] { click(fmodtaxer->btcancel); });
    click(f.btnew);
    backTo(f);
    EXPECT_TRUE(focusIs(f.xexp(4)));

    // The added worker renamed "AA": first of page 1, and the buttons are
    // his.
    click(f.xttl(4));
    whenModal(&taxer, [] {
        clickAndType(fmodtaxer->edptnm, QStringLiteral("AA"));
        click(fmodtaxer->btsave);
    });
    click(f.btmodify);
    backTo(f);
    EXPECT_EQ(f.page, 0);
    EXPECT_EQ(f.row, 1);
    EXPECT_EQ(f.xcnm(1)->text(), QStringLiteral("AA"));
    EXPECT_TRUE(focusIs(f.xttl(1)));
    EXPECT_TRUE(f.btmodify->isEnabled());
    EXPECT_TRUE(f.btremove->isEnabled());
    retype(QStringLiteral("9"));
    want["12345678"] = QStringLiteral("9.00");
    EXPECT_EQ(incomes(), want);

    // A save from row 5 and its message: back in row 5 (W04).
    click(f.xttl(5));
    click(f.btsave);
    backTo(f);
    ASSERT_EQ(modal.last().caption, QStringLiteral("存檔(Registar)"));
    EXPECT_TRUE(focusIs(f.xttl(5)));
    retype(QStringLiteral("6"));
    want["10000004"] = QStringLiteral("6.00");
    EXPECT_EQ(incomes(), want);

    // A refused leave date keeps the date field; an amount out of bounds
    // keeps the amount field.
    click(f.xdtl(6));
    retype(QStringLiteral("31122011"));
    ASSERT_TRUE(modal.last().text.startsWith(QStringLiteral("離職日期不正確")));
    EXPECT_TRUE(focusIs(f.xdtl(6)));
    click(f.xttl(7));
    retype(QStringLiteral("999999999999"));
    EXPECT_TRUE(focusIs(f.xttl(7)));
    retype(QStringLiteral("3"));
    want["10000006"] = QStringLiteral("3.00");
    EXPECT_EQ(incomes(), want);

    // Total below the non-taxable income: refused, the total keeps the focus.
    dm56.staff.setRecNo(9);
    dm56.staff.edit();
    dm56.staff.setCurrency(staffcol::sub1, Currency::fromUnits(500));
    dm56.staff.post();
    f.showpage();
    click(f.xttl(9));
    retype(QStringLiteral("100"));
    ASSERT_TRUE(modal.last().text.contains(QStringLiteral("總金錢收益少於不屬課稅收益")));
    EXPECT_TRUE(focusIs(f.xttl(9)));
    retype(QStringLiteral("600"));
    want["10000008"] = QStringLiteral("600.00");
    EXPECT_EQ(incomes(), want);

    // The renamed worker removed from row 1: the worker now in row 1 (W01)
    // has the focus, and the buttons follow him.
    click(f.xttl(1));
    modal.answer(1);
    click(f.btremove);
    backTo(f);
    want.remove("12345678");
    EXPECT_EQ(f.xcntb(1)->text(), QStringLiteral("10000001"));
    EXPECT_TRUE(focusIs(f.xttl(1)));
    EXPECT_FALSE(f.btmodify->isEnabled());
    EXPECT_FALSE(f.btremove->isEnabled());
    retype(QStringLiteral("4"));
    want["10000001"] = QStringLiteral("4.00");
    EXPECT_EQ(incomes(), want);
}

// The row fields drawn in the highlight colour.
QList<QWidget *> highlighted(const Tr5r6f &f)
{
    QList<QWidget *> out;
    const QColor h = QApplication::palette().color(QPalette::Highlight);
    for (int r = 1; r <= 10; ++r)
        for (const char *p : {"xttl_", "xexp_", "xsub_", "ximp_", "xdtl_"}) {
            QWidget *w = f.rowControl(QString::fromLatin1(p), r);
            if (w->palette().color(QPalette::Base) == h)
                out << w;
        }
    return out;
}

TEST_F(EntryFocus, OnlyTheFieldWithTheFocusIsHighlighted)
{
    workers(23);
    Tr5r6f f;
    Tfsearch search(&f);
    open(f);
    click(f.xttl(1));
    EXPECT_EQ(highlighted(f), QList<QWidget *>{f.xttl(1)});
    press(Qt::Key_Tab);
    EXPECT_EQ(highlighted(f), QList<QWidget *>{f.xexp(1)});
    press(Qt::Key_PageDown, Qt::ControlModifier);
    settle();
    EXPECT_EQ(f.page, 1);
    EXPECT_EQ(highlighted(f), QList<QWidget *>{QApplication::focusWidget()});
    press(Qt::Key_Down);
    EXPECT_EQ(highlighted(f), QList<QWidget *>{QApplication::focusWidget()});
    click(f.btlast);
    settle();
    EXPECT_EQ(highlighted(f), QList<QWidget *>{QApplication::focusWidget()});
    whenModal(&search, [] {
        clickAndType(fsearch->obj, QStringLiteral("W05"));
        click(fsearch->BitBtn1);
    });
    f.N8->trigger();
    backTo(f);
    EXPECT_EQ(QApplication::focusWidget(), f.xttl(5));
    EXPECT_EQ(highlighted(f), QList<QWidget *>{f.xttl(5)});
    // A refused field keeps the focus and so the highlight, alone.
    retype(QStringLiteral("999999999999"));
    EXPECT_EQ(highlighted(f), QList<QWidget *>{f.xttl(5)});
}

TEST_F(EntryFocus, LeaveDateShortCutsWorkInTheRow)
{
    addWorker(32, "10000001", "", "A", Currency::fromUnits(1000), 4, 0, "31/12/2009");
    addWorker(32, "10000002", "", "B", Currency::fromUnits(1000), 4, 0, "00000000");
    Tr5r6f f;
    open(f);
    click(f.xdtl(1));
    press(Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
    EXPECT_EQ(f.xdtl(1)->date(), encodeDate(2010, 1, 1));
    press(Qt::Key_Minus, Qt::KeypadModifier, QStringLiteral("-"));
    press(Qt::Key_Minus, Qt::KeypadModifier, QStringLiteral("-"));
    EXPECT_EQ(f.xdtl(1)->date(), encodeDate(2009, 12, 30));
    press(Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
    EXPECT_EQ(f.xdtl(1)->date(), std::floor(now()));
    // Other letters stay out.
    press(Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    EXPECT_EQ(f.xdtl(1)->date(), std::floor(now()));
}

TEST_F(EntryFocus, AZeroAmountIsEmptyWhileEdited)
{
    addWorker(32, "10000001", "", "A", Currency(), 4);
    Tr5r6f f;
    open(f);
    click(f.xttl(1));
    EXPECT_EQ(f.xttl(1)->text(), QString());
    typeFocused(QStringLiteral("1000"));
    EXPECT_EQ(f.xttl(1)->text(), QStringLiteral("1,000"));
    press(Qt::Key_Tab);
    EXPECT_EQ(rend(1), QStringLiteral("1,000.00"));
    // Not focused, zero still paints in the display format.
    EXPECT_EQ(f.xsub(1)->displayedText(), QStringLiteral("0.00"));
}

TEST_F(EntryFocus, AnEmptyLeaveDateKeepsItsMaskAfterAVisit)
{
    addWorker(32, "10000001", "", "A", Currency::fromUnits(1000), 4, 0, "00000000");
    Tr5r6f f;
    open(f);
    const QString mask = QStringLiteral("  /  /    ");
    EXPECT_EQ(f.xdtl(1)->displayText(), mask);
    click(f.ximp(1));
    press(Qt::Key_Tab); // into the leave date
    ASSERT_EQ(QApplication::focusWidget(), f.xdtl(1));
    press(Qt::Key_Backtab, Qt::ShiftModifier); // and out again
    settle();
    EXPECT_TRUE(modal.empty()) << modal.last().text.toStdString();
    EXPECT_EQ(QApplication::focusWidget(), f.ximp(1));
    EXPECT_EQ(f.xdtl(1)->displayText(), mask);
    EXPECT_FALSE(f.modified);
    // Emptied after holding a date, it is stored as no date and shows the mask.
    click(f.xdtl(1));
    typeFocused(QStringLiteral("05032010"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    dm56.staff.setRecNo(1);
    EXPECT_EQ(dm56.staff.asString(staffcol::leavedate), QByteArray("05/03/2010"));
    clickAndType(f.xdtl(1), QString());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(modal.empty());
    dm56.staff.setRecNo(1);
    EXPECT_EQ(dm56.staff.asString(staffcol::leavedate), QByteArray("00/00/0000"));
    EXPECT_EQ(f.xdtl(1)->displayText(), mask);
}

// A worker of the authority's file with hundredths in his tax paid: changing
// any other field of his row, by its keys, leaves the tax exactly as
// imported, down to the bytes the export writes; only a tax typed here is cut
// to whole units.
TEST_F(EntryFocus, AnotherFieldChangedKeepsTheImportedTaxToTheHundredth)
{
    const QString savedStart = startdir;
    startdir = dir.path();
    cmpfile.block.setPeriodpair("01120000");
    ASSERT_TRUE(writecmp(cmpfile));
    Tfanexo annex(anexocat::parse("A1\r\nFirst item description\r\nA2\r\nSecond item description\r\n"), nullptr);

    struct Case
    {
        const char *what;
        std::function<void(Tr5r6f &)> change;
        int field;          // the field changed, as the list file carries it
        QByteArray value;
        QByteArray tax;     // the tax paid's 13 digits there
        bool changed = true;
    };
    const QList<Case> cases = {
        {"total income", [](Tr5r6f &f) { retype(f.xttl(1), QStringLiteral("6000")); },
         6, "0000000600000", "0000000026077"},
        {"income in kind removed", [](Tr5r6f &f) { retype(f.xexp(1), QString()); },
         7, " ", "0000000026077"},
        {"leave date typed", [](Tr5r6f &f) { retype(f.xdtl(1), QStringLiteral("30062010")); },
         10, "30062010", "0000000026077"},
        {"non-taxable income from the annex A editor",
         [](Tr5r6f &f) {
             click(f.rowControl(QStringLiteral("xsub_"), 1));
             whenModal(fanexo, [] {
                 press(Qt::Key_Down);
                 typeFocused(QStringLiteral("200.00"));
                 click(fanexo->btok);
             });
             press(Qt::Key_Return);
             settle();
         },
         8, "0000000020000", "0000000026077"},
        {"the tax visited and left as it is",
         [](Tr5r6f &f) {
             click(f.ximp(1));
             press(Qt::Key_Tab);
         },
         9, "0000000026077", "0000000026077", false},
        {"the tax typed", [](Tr5r6f &f) { retype(f.ximp(1), QStringLiteral("300.99")); },
         9, "0000000030000", "0000000030000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dm56.staff.emptyTable();
        dm56.sub.emptyTable();
        addWorker(32, "10000001", "", "CHAN", Currency::fromUnits(5000), 4);
        dm56.staff.first();
        dm56.staff.edit();
        dm56.staff.setString(staffcol::rexp, "X");
        dm56.staff.setCurrency(staffcol::rimp, Currency::fromHundredths(26077));
        dm56.staff.post();
        {
            Tr5r6f f;
            open(f);
            c.change(f);
            EXPECT_EQ(f.modified, c.changed);
            f.Save1->trigger();
            ASSERT_FALSE(f.modified);
        }
        // As the next open and the export read it.
        ASSERT_TRUE(dm56.loadstaff(dtaname));
        dm56.loadsub(axaname, false);
        ExportFlow ex;
        ASSERT_TRUE(ex.writeexportfiles());
        const QList<QByteArray> lines = test::readFile(ex.sources().list).split('\n');
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(getfield(lines.first(), c.field).toStdString(), c.value.toStdString());
        EXPECT_EQ(getfield(lines.first(), 9).toStdString(), c.tax.toStdString());
    }
    EXPECT_TRUE(modal.empty()) << modal.last().text.toStdString();
    startdir = savedStart;
}

// The largest amounts the authority's files carry, hundredths included
// (13 digits): shown and left by a page change without a key, the rows are
// as imported, nothing is marked changed and nothing is stored.
TEST_F(EntryFocus, TheLargestImportedAmountsAreLeftAsTheyAre)
{
    // The tax a hundredth below the income: a tax as large as the income is
    // refused when a field of the row is left.
    const Currency most = Currency::fromHundredths(9999999999999LL);
    const Currency tax = Currency::fromHundredths(9999999999998LL);
    dm56.staff.emptyTable();
    dm56.sub.emptyTable();
    for (int i = 0; i < 11; ++i)
        addWorker(32, QByteArray::number(10000001 + i).constData(), "", "CHAN", most, 4);
    dm56.staff.first();
    while (!dm56.staff.eof()) {
        dm56.staff.edit();
        dm56.staff.setCurrency(staffcol::rimp, tax);
        dm56.staff.post();
        dm56.staff.next();
    }
    Tr5r6f f;
    open(f);
    // Through the row's fields by their keys, then to the next page and the
    // last.
    click(f.xttl(1));
    for (int k = 0; k < 5; ++k) {
        press(Qt::Key_Tab);
        settle();
    }
    click(f.btdown);
    click(f.btlast);
    EXPECT_FALSE(f.modified);
    dm56.staff.first();
    while (!dm56.staff.eof()) {
        EXPECT_EQ(dm56.staff.asCurrency(staffcol::rimp), tax);
        EXPECT_EQ(dm56.staff.asCurrency(staffcol::rend), most);
        dm56.staff.next();
    }
    EXPECT_TRUE(modal.empty()) << modal.last().text.toStdString();
}

// ------------------------------------------------------------ on the user's path
// The tests below reach the window as the user does: a click moves the
// focus, keys type and Tab leaves.

// An empty row is drawn as disabled whatever field had the keyboard before
// the page moved; the keyboard is then in a field of a row that holds a
// worker, drawn as the current one, and the digits typed next go to that
// worker.
TEST_F(EntryFocus, AfterAPageMoveEmptyRowsLookDisabledAndTheKeysReachAWorker)
{
    struct Move
    {
        const char *what;
        std::function<void(Tr5r6f &)> go;
    };
    const QList<Move> moves = {
        {"last page button", [](Tr5r6f &f) { click(f.btlast); }},
        {"next page button", [](Tr5r6f &f) { click(f.btdown); }},
        {"Ctrl+PgDn", [](Tr5r6f &) { press(Qt::Key_PageDown, Qt::ControlModifier); }},
        {"page number typed", [](Tr5r6f &f) {
             clickAndType(f.edgotopage, QStringLiteral("2"));
             press(Qt::Key_Return);
         }},
    };
    for (const Move &m : moves) {
        SCOPED_TRACE(m.what);
        dm56.staff.emptyTable();
        workers(16); // the last page holds 6 workers
        Tr5r6f f;
        open(f);
        const QImage emptyLook = [&] {
            // Row 8 of the last page as it looks when the keyboard was never there.
            click(f.btlast);
            return look(f.xttl(8));
        }();
        click(f.btfirst);
        click(f.xttl(8));
        ASSERT_EQ(QApplication::focusWidget(), f.xttl(8));
        m.go(f);
        settle();
        ASSERT_EQ(f.page, 1);
        ASSERT_EQ(f.rowsshown, 6);
        if (const QString shots = qEnvironmentVariable("R56_SHOTS"); !shots.isEmpty())
            f.grab().save(QDir(shots).filePath(QStringLiteral("entry-lastpage-%1.png").arg(m.what).replace(u' ', u'-')));
        for (int r = 7; r <= 10; ++r) {
            EXPECT_FALSE(f.xttl(r)->isEnabled()) << r;
            EXPECT_EQ(look(f.xttl(r)), emptyLook) << "row " << r << " drawn otherwise";
        }
        QWidget *at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        const int r = entryflow::parsefieldname(at->objectName()).row;
        ASSERT_GE(r, 1);
        ASSERT_LE(r, f.rowsshown);
        EXPECT_EQ(highlighted(f), QList<QWidget *>{at});
        const QByteArray cntb = big5::encode(f.xcntb(r)->text());
        QMap<QByteArray, QString> want = incomes();
        selectAllByKeys();
        typeFocused(QStringLiteral("21020"));
        press(Qt::Key_Tab);
        settle();
        want[cntb] = QStringLiteral("21,020.00");
        EXPECT_EQ(incomes(), want);
        EXPECT_TRUE(modal.empty()) << modal.last().text.toStdString();
    }
}

// The annex A editor opens only on a field that leaving would accept: a
// refused value shows its message and never reaches the worker by the
// editor's OK.
TEST_F(EntryFocus, TheAnnexEditorOpensOnlyOverAnAcceptedField)
{
    const Currency largestTax = Currency::fromUnits(99999999999LL);
    struct Case
    {
        const char *what;
        Currency tax;       // stored beside the total
        QString typed;      // into the total, not left
        QString message;    // empty: the editor opens
        Currency stored;    // the total afterwards
        Currency sub1;      // the non-taxable income afterwards
    };
    const QList<Case> cases = {
        {"past the largest total", Currency(), QStringLiteral("999999999999.99"),
         QStringLiteral("Value must be between 0.00 and 99999999999.99"), Currency::fromUnits(1000), Currency()},
        {"below the tax paid", largestTax, QStringLiteral("5000"), QStringLiteral("總金錢收益少於已繳稅款"),
         Currency::fromUnits(1000), Currency()},
        {"taken", Currency(), QStringLiteral("6000"), QString(), Currency::fromUnits(6000),
         Currency::fromUnits(200)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dm56.staff.emptyTable();
        dm56.sub.emptyTable();
        addWorker(32, "10000001", "", "A", Currency::fromUnits(1000), 4, 0, "00000000", Currency(), c.tax);
        modal.messages.clear();
        Tr5r6f f;
        Tfanexo annex(anexocat::parse("A1\r\nFirst item description\r\nA2\r\nSecond item description\r\n"), &f);
        open(f);
        bool opened = false;
        Currency emptotal;
        OnShow onShow(&annex, [&] {
            opened = true;
            whenModal(&annex, [&] {
                emptotal = fanexo->emptotal;
                typeFocused(QStringLiteral("200")); // the first item's open cell
                click(fanexo->btok);
            });
        });
        clickAndType(f.xttl(1), c.typed);
        click(f.rowControl(QStringLiteral("xbtn_"), 1));
        settle();
        dm56.staff.setRecNo(1);
        EXPECT_EQ(dm56.staff.asCurrency(staffcol::rend), c.stored);
        EXPECT_EQ(dm56.staff.asCurrency(staffcol::sub1), c.sub1);
        EXPECT_EQ(dm56.staff.asCurrency(staffcol::rimp), c.tax);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(opened);
            EXPECT_EQ(emptotal, c.stored);
            EXPECT_TRUE(modal.empty()) << modal.last().text.toStdString();
            EXPECT_EQ(dm56.sub.recordCount(), 1);
        } else {
            EXPECT_FALSE(opened);
            ASSERT_FALSE(modal.empty());
            EXPECT_TRUE(modal.last().text.contains(c.message)) << modal.last().text.toStdString();
            EXPECT_EQ(dm56.sub.recordCount(), 0);
            EXPECT_EQ(QApplication::focusWidget(), f.xttl(1));
            EXPECT_FALSE(f.modified);
            // Saved now, the declaration holds the stored total, never the
            // refused one.
            f.Save1->trigger();
            settle();
            Tdm56 back;
            ASSERT_TRUE(back.loadstaff(dtaname));
            back.staff.first();
            EXPECT_EQ(back.staff.asCurrency(staffcol::rend), Currency::fromUnits(1000));
        }
    }
}

// Passing through an amount field by the keyboard leaves its amount and its
// text as they were, at every width the field holds.
TEST_F(EntryFocus, PassingThroughAnAmountFieldChangesNothing)
{
    const Currency largest = Currency::fromHundredths(9999999999999LL);
    const QList<Currency> amounts = {Currency::fromHundredths(1), Currency::fromHundredths(99999),
                                     Currency::fromHundredths(123456789LL),
                                     Currency::fromHundredths(123456789012LL), largest};
    for (const char *column : {"xttl_", "xsub_", "ximp_"}) {
        for (const Currency v : amounts) {
            SCOPED_TRACE(std::string(column) + " " + entryflow::totalText(v).toStdString());
            dm56.staff.emptyTable();
            const QString col = QString::fromLatin1(column);
            // The checks of the row hold: the non-taxable income within the
            // total, the tax below it.
            const bool ttl = col == QLatin1String("xttl_");
            const bool imp = col == QLatin1String("ximp_");
            addWorker(32, "10000001", "", "A", ttl ? v : largest, 4, 0, "00000000",
                      col == QLatin1String("xsub_") ? v : Currency(),
                      !imp ? Currency() : v == largest ? largest - Currency::fromHundredths(1) : v);
            dm56.staff.first();
            const entryflow::Amounts before = entryflow::storedAmounts(dm56.staff);
            Tr5r6f f;
            open(f);
            auto *e = static_cast<AmountEdit *>(f.rowControl(col, 1));
            const QString shown = e->displayedText();
            const Currency held = e->value();
            click(e);
            ASSERT_EQ(QApplication::focusWidget(), e);
            // Edited, the amount reads whole, grouped.
            EXPECT_EQ(e->text(), entryflow::totalText(held));
            press(Qt::Key_Tab);
            settle();
            EXPECT_NE(QApplication::focusWidget(), e);
            EXPECT_EQ(e->displayedText(), shown);
            EXPECT_EQ(e->value(), held);
            EXPECT_FALSE(f.modified);
            dm56.staff.first();
            const entryflow::Amounts after = entryflow::storedAmounts(dm56.staff);
            EXPECT_EQ(after.rend, before.rend);
            EXPECT_EQ(after.sub1, before.sub1);
            EXPECT_EQ(after.rimp, before.rimp);
            EXPECT_TRUE(modal.empty()) << modal.last().text.toStdString();
        }
    }
}

// The tax paid is typed in whole units up to 99,999,999,999, and its range
// message says so; after an imported tax with hundredths no decimal digit
// can be typed.
TEST_F(EntryFocus, TheTaxPaidIsTypedInWholeUnits)
{
    addWorker(32, "10000001", "", "A", Currency::fromUnits(5000), 4, 0, "00000000", Currency(),
              Currency::fromHundredths(26077));
    Tr5r6f f;
    open(f);
    clickAndType(f.ximp(1), QStringLiteral("100000000000"));
    press(Qt::Key_Tab);
    settle();
    ASSERT_FALSE(modal.empty());
    EXPECT_EQ(modal.last().text, QStringLiteral("Value must be between 0 and 99999999999"));
    EXPECT_EQ(QApplication::focusWidget(), f.ximp(1));
    dm56.staff.first();
    EXPECT_EQ(dm56.staff.asCurrency(staffcol::rimp), Currency::fromHundredths(26077));

    // Back to the imported tax, then typed over: the point may stand, no
    // digit after it.
    press(Qt::Key_Escape);
    EXPECT_EQ(f.ximp(1)->text(), QStringLiteral("260.77"));
    press(Qt::Key_End);
    press(Qt::Key_Home, Qt::ShiftModifier);
    typeFocused(QStringLiteral("5.5"));
    EXPECT_EQ(f.ximp(1)->text(), QStringLiteral("5."));
    press(Qt::Key_Tab);
    settle();
    dm56.staff.first();
    EXPECT_EQ(dm56.staff.asCurrency(staffcol::rimp), Currency::fromUnits(5));
    EXPECT_EQ(f.ximp(1)->displayedText(), QStringLiteral("5"));
    // Now whole, the tax takes no decimal digit either.
    clickAndType(f.ximp(1), QStringLiteral("7.25"));
    EXPECT_EQ(f.ximp(1)->text(), QStringLiteral("7."));
}

// A stretch of work as a user does it: typing, the annex A editor, a search,
// page moves and a save. The tables saved afterwards differ from the first
// save only in what was typed, byte for byte.
TEST_F(EntryFocus, AStretchOfWorkChangesOnlyWhatWasTyped)
{
    workers(23);
    // W07 came with an imported tax in hundredths and an annex item.
    dm56.staff.setIndexFieldNames(QStringLiteral("art;nmp;cntb"));
    dm56.staff.setRecNo(7);
    dm56.staff.edit();
    dm56.staff.setCurrency(staffcol::rimp, Currency::fromHundredths(26077));
    dm56.staff.setCurrency(staffcol::sub1, Currency::fromUnits(50));
    dm56.staff.post();
    dm56.sub.appendRecord({MemValue("10000007"), MemValue("A2"), MemValue(Currency::fromUnits(50)), MemValue(32)});
    dm56.staff.setIndexFieldNames(QString());
    const QString savedStart = startdir;
    startdir = dir.path();
    cmpfile.block.setPeriodpair("01120000");
    ASSERT_TRUE(writecmp(cmpfile));

    Tr5r6f f;
    Tfanexo annex(anexocat::parse("A1\r\nFirst item description\r\nA2\r\nSecond item description\r\n"), &f);
    Tfsearch search(&f);
    open(f);
    click(f.btsave);
    backTo(f);
    const QByteArray firstSub = test::readFile(axaname);
    const QByteArray firstExp = test::readFile(axcname);
    Tdm56 want;
    ASSERT_TRUE(want.loadstaff(dtaname));
    ASSERT_TRUE(want.loadsub(axaname, true));
    const auto edit = [&want](const QByteArray &cntb, const std::function<void(MemTable &)> &change) {
        MemTable &t = want.staff;
        for (t.first(); !t.eof(); t.next())
            if (t.asString(staffcol::cntb) == cntb) {
                t.edit();
                change(t);
                t.post();
                return;
            }
        ADD_FAILURE() << "no worker " << cntb.constData();
    };

    // Row 3 of page 1, field by field along the row.
    clickAndType(f.xttl(3), QStringLiteral("1500.5"));
    press(Qt::Key_Tab);
    typeFocused(QStringLiteral("x"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab); // through the non-taxable income
    typeFocused(QStringLiteral("12.7"));
    press(Qt::Key_Tab);
    typeFocused(QStringLiteral("15062010"));
    press(Qt::Key_Tab);
    settle();
    edit("10000003", [](MemTable &t) {
        t.setCurrency(staffcol::rend, Currency::fromHundredths(150050));
        t.setString(staffcol::rexp, "X");
        t.setCurrency(staffcol::rimp, Currency::fromUnits(12));
        t.setString(staffcol::leavedate, "15/06/2010");
    });
    ASSERT_EQ(QApplication::focusWidget(), f.xttl(4));

    // Ctrl+PgDn: row 4 of page 2.
    press(Qt::Key_PageDown, Qt::ControlModifier);
    settle();
    ASSERT_EQ(f.page, 1);
    selectAllByKeys();
    typeFocused(QStringLiteral("777"));
    press(Qt::Key_Tab);
    edit("10000014", [](MemTable &t) { t.setCurrency(staffcol::rend, Currency::fromUnits(777)); });

    // The last page holds three workers: the keyboard comes to one of them.
    click(f.btlast);
    ASSERT_EQ(f.page, 2);
    QWidget *at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr);
    const int atRow = entryflow::parsefieldname(at->objectName()).row;
    ASSERT_GE(atRow, 1);
    ASSERT_LE(atRow, 3);
    const QByteArray atWorker = big5::encode(f.xcntb(atRow)->text());
    press(Qt::Key_End);
    press(Qt::Key_Home, Qt::ShiftModifier);
    typeFocused(QStringLiteral("88"));
    press(Qt::Key_Tab);
    edit(atWorker, [](MemTable &t) { t.setCurrency(staffcol::rend, Currency::fromUnits(88)); });

    // The annex A editor of W22: the first item.
    whenModal(&annex, [] {
        typeFocused(QStringLiteral("100"));
        click(fanexo->btok);
    });
    click(f.rowControl(QStringLiteral("xbtn_"), 2));
    backTo(f);
    edit("10000022", [](MemTable &t) { t.setCurrency(staffcol::sub1, Currency::fromUnits(100)); });
    want.sub.appendRecord({MemValue("10000022"), MemValue("A1   "), MemValue(Currency::fromUnits(100)), MemValue(32)});

    // A search by name from the menu: W05, then typed over.
    whenModal(&search, [] {
        click(fsearch->obj);
        typeFocused(QStringLiteral("W05"));
        click(fsearch->BitBtn1);
    });
    f.N8->trigger();
    backTo(f);
    ASSERT_EQ(QApplication::focusWidget(), f.xttl(5));
    selectAllByKeys();
    typeFocused(QStringLiteral("5"));
    press(Qt::Key_Tab);
    edit("10000005", [](MemTable &t) { t.setCurrency(staffcol::rend, Currency::fromUnits(5)); });

    // Down to W07 and along his row without a change.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    for (int k = 0; k < 5; ++k)
        press(Qt::Key_Tab);
    settle();

    // The next page by its button: row 8 there is W18.
    click(f.btdown);
    ASSERT_EQ(f.page, 1);
    ASSERT_EQ(QApplication::focusWidget(), f.xttl(8));
    selectAllByKeys();
    typeFocused(QStringLiteral("0"));
    press(Qt::Key_Tab);
    edit("10000018", [](MemTable &t) { t.setCurrency(staffcol::rend, Currency()); });

    click(f.btsave);
    backTo(f);
    EXPECT_FALSE(f.modified);
    for (const auto &m : modal.messages)
        EXPECT_EQ(m.caption, QStringLiteral("存檔(Registar)")) << m.text.toStdString();

    // What was typed, applied to the first save's tables and written by the
    // same writer.
    const QString wantDta = dir.filePath(QStringLiteral("want.dta"));
    const QString wantAxa = dir.filePath(QStringLiteral("want.axa"));
    ASSERT_TRUE(want.savestaff(wantDta, true));
    ASSERT_TRUE(want.savesub(wantAxa, true));
    EXPECT_TRUE(test::readFile(dtaname) == test::readFile(wantDta));
    EXPECT_TRUE(test::readFile(axaname) == test::readFile(wantAxa));
    EXPECT_NE(test::readFile(axaname), firstSub);
    EXPECT_EQ(test::readFile(axcname), firstExp);
    startdir = savedStart;
}

TEST_F(EntryWindow, Screenshot)
{
    addWorker(32, "10000001", b5("陳大文"), "CHAN TAI MAN", Currency::fromHundredths(1234567), 4);
    addWorker(32, "10000002", "", "LEI KA MENG", Currency::fromUnits(88000), 5, 0, "30/06/2010");
    addWorker(36, "10000003", b5("黃小明"), "WONG SIO MENG", Currency::fromUnits(5000), 4);
    Tr5r6f f;
    open(f);
    f.resize(1024, 700);
    f.setfontsize(qEnvironmentVariableIntValue("R56_FONTCHOICE"));
    QApplication::processEvents();
    const QString out = qEnvironmentVariable("R56_SCREENSHOT");
    if (!out.isEmpty())
        f.grab().save(out);
    SUCCEED();
}

} // namespace
